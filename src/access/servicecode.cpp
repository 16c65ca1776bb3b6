#include "access/servicecode.h"
#include "platform/settings.h"

#include <QFileInfo>
#include <QSettings>

#include <sodium.h>

#include <array>
#include <cstring>

namespace valdrin {
namespace {

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

Digest keyedHash(const QByteArray& key, const QByteArray& message)
{
    Digest out{};
    // BLAKE2b keys are at most 64 bytes: a longer secret is hashed down first.
    std::array<unsigned char, crypto_generichash_KEYBYTES> k{};
    crypto_generichash(k.data(), k.size(), reinterpret_cast<const unsigned char*>(key.constData()),
                       static_cast<unsigned long long>(key.size()), nullptr, 0);
    crypto_generichash(out.data(), out.size(), reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()), k.data(), k.size());
    return out;
}

// A signed number in -999999..999999 from the first eight bytes of a digest.
qint64 signedNumber(const Digest& d)
{
    quint64 v = 0;
    std::memcpy(&v, d.data(), sizeof v);
    const qint64 magnitude = static_cast<qint64>(v % 1000000ULL);
    return (d[8] & 1) ? -magnitude : magnitude;
}

QString withSign(qint64 n)
{
    return (n < 0 ? QStringLiteral("-") : QStringLiteral("+")) + QString::number(n < 0 ? -n : n);
}

} // namespace

QString ServiceCode::secret(const WorkstationSettings& settings)
{
    // Only the machine-wide file: what the user's own file says never counts.
    const QString machine = settings.files().machine;
    if (machine.isEmpty() || !QFileInfo::exists(machine))
        return {};
    QSettings file(machine, QSettings::IniFormat);
    // Blanks around the value are an editing slip, not part of the secret; only blanks is no secret.
    return file.value(QString::fromLatin1(SecretSetting)).toString().trimmed();
}

QString ServiceCode::forDate(const QDate& day, const QString& secret)
{
    if (sodium_init() < 0 || !day.isValid())
        return {};
    const QByteArray key = secret.toUtf8();
    // The day's digits in two orders give the two numbers.
    const Digest first = keyedHash(key, day.toString(QStringLiteral("yyyyMMdd")).toLatin1());
    const Digest second = keyedHash(key, day.toString(QStringLiteral("ddMMyyyy")).toLatin1());
    return QStringLiteral("S") + withSign(signedNumber(first)) + withSign(signedNumber(second));
}

bool ServiceCode::matches(const QString& typed, const QDate& day, const QString& secret)
{
    if (secret.isEmpty() || typed.isEmpty() || sodium_init() < 0)
        return false;
    const QString expected = forDate(day, secret);
    if (expected.isEmpty())
        return false;
    // Equal-length digests keep the comparison independent of where the texts differ.
    Digest a{}, b{};
    const QByteArray ta = typed.toUtf8(), tb = expected.toUtf8();
    crypto_generichash(a.data(), a.size(), reinterpret_cast<const unsigned char*>(ta.constData()), ta.size(), nullptr,
                       0);
    crypto_generichash(b.data(), b.size(), reinterpret_cast<const unsigned char*>(tb.constData()), tb.size(), nullptr,
                       0);
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace valdrin
