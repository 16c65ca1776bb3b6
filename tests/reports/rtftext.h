/*
 * These helpers turn filled RTF into text that tests can compare. plainText walks the tokens from
 * tokenizeRtf and keeps a per-group stack that says whether the current group is skipped.
 * unrtfText runs the external unrtf in HTML mode and converts that HTML back to text, and
 * haveUnrtf lets a test skip when unrtf is absent. simplified reduces either result to words
 * separated by single spaces, so the two readers can be compared despite different line breaks.
 */
#pragma once
// Reads filled RTF back as plain text: with our tokeniser, and with unrtf when it is installed.
#include "reports/rtfreport.h"
#include "reports/rtftokenizer.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextDocumentFragment>

namespace rtftest {

using namespace valdrin::reports;

// Document text: paragraphs and lines as "\n", tabs and cells as "\t", pages as "\f";
// ignorable destinations and pictures left out.
inline QString plainText(const QByteArray& rtf)
{
    // Group 1 captures a control word with its optional signed number and one trailing space; the
    // alternative matches a control symbol such as "\~". Only group 1 is used, so control symbols
    // add nothing to the output.
    static const QRegularExpression word(QStringLiteral(R"(\\([a-zA-Z]+)(-?\d+)? ?|\\(.))"));
    static const QStringList skipped = {QStringLiteral("pict"),     QStringLiteral("fonttbl"),
                                        QStringLiteral("colortbl"), QStringLiteral("stylesheet"),
                                        QStringLiteral("info"),     QStringLiteral("themedata")};
    const QList<RtfToken> tokens = tokenizeRtf(rtf);
    QString out;
    // The base entry stands for "outside any group". Each "{" pushes the parent's state, possibly
    // turned on, and each "}" pops it. The base entry is never popped, so surplus closing braces
    // cannot empty the stack.
    std::vector<bool> skip{false};
    // Token 0 is never examined. The guard on popping keeps the document's last closing brace from
    // removing the base entry.
    for (qsizetype t = 1; t < tokens.size(); ++t) {
        const RtfToken& tok = tokens[t];
        const QByteArray text = tokenText(rtf, tok).toByteArray();
        if (tok.kind == RtfToken::Brace) {
            if (text == "{") {
                bool s = skip.back();
                // A group is skipped when its first token is a control that begins with "\*" or
                // with one of the listed words. This is a prefix test on the control's text.
                if (t + 1 < tokens.size() && tokens[t + 1].kind == RtfToken::Control) {
                    const QString next = QString::fromLatin1(tokenText(rtf, tokens[t + 1]));
                    s = s || next.startsWith(QLatin1String("\\*"));
                    for (const QString& d : skipped)
                        s = s || next.startsWith(QLatin1Char('\\') + d);
                }
                skip.push_back(s);
            } else if (skip.size() > 1) {
                skip.pop_back();
            }
            continue;
        }
        if (skip.back())
            continue;
        if (tok.kind == RtfToken::Control) {
            // One Control token can carry several control words in a row, so every match is
            // checked.
            auto it = word.globalMatch(QString::fromLatin1(text));
            while (it.hasNext()) {
                const auto m = it.next();
                const QString w = m.captured(1);
                // For a two-cell row, "a\cell b\cell\row" gives "a\tb\t\n".
                if (w == u"par" || w == u"line" || w == u"row" || w == u"sect")
                    out += u'\n';
                else if (w == u"tab" || w == u"cell")
                    out += u'\t';
                else if (w == u"page")
                    out += u'\f';
            }
        } else if (tok.kind == RtfToken::Text) {
            QByteArray full = tokenFullText(rtf, tok).toByteArray();
            // Raw line breaks in the RTF source are not document text, so they are removed before
            // unescapeLabel turns the escapes into characters.
            full.replace("\r", "").replace("\n", "");
            out += TRtfReport::unescapeLabel(full);
        }
    }
    return out;
}

inline bool haveUnrtf()
{
    // An empty path means unrtf was not found on PATH.
    return !QStandardPaths::findExecutable(QStringLiteral("unrtf")).isEmpty();
}

// unrtf's HTML rendering (its plain-text mode does not know Windows-1250) turned back into text.
inline QString unrtfText(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("unrtf"), {QStringLiteral("--html"), file});
    // This waits with no time limit.
    p.waitForFinished(-1);
    QString html = QString::fromUtf8(p.readAllStandardOutput());
    const qsizetype body = html.indexOf(QLatin1String("<body>"));
    // Only the part after "<body>" is kept, and 6 is that tag's length. Without the tag, the whole
    // output is used.
    if (body >= 0)
        html = html.mid(body + 6);
    // Together with the next line, the net effect is that layout newlines in the HTML disappear
    // while every <br> stays a line break for fromHtml.
    html.replace(QLatin1String("\n"), QString()).replace(QLatin1String("<br>"), QLatin1String("\n"));
    return QTextDocumentFragment::fromHtml(html.replace(QLatin1String("\n"), QLatin1String("<br>"))).toPlainText();
}

inline QString simplified(QString s)
{
    // Because QString::simplified also turns newlines into single spaces and trims the ends, only
    // the order of words survives the comparison.
    s.replace(QChar(0x2029), u'\n').replace(QChar(0x2028), u'\n').replace(QChar(0xA0), u' ');
    return s.simplified();
}

} // namespace rtftest
