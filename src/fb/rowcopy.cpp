/*
 * Copies rows between two attachments through the client library's statement interfaces. copyRows
 * prepares both statements and opens the cursor with the insert's input message as its output
 * format, so the engine converts each column. It moves every non-null blob into the target with
 * copyBlob, then executes the insert with the same buffer. Held releases each interface when it
 * leaves scope.
 */
#include "fb/rowcopy.h"

#include "fb/attachment.h"
#include "fb/detail.h"
#include "fb/transaction.h"

#include <cstring>
#include <vector>

namespace valdrin::fb {

namespace {

using detail::guarded;
using detail::Status;

// Releases an interface of the client library when it goes out of scope.
template <class T> struct Held {
    T* p = nullptr;
    Held() = default;
    explicit Held(T* ptr)
        : p(ptr)
    {
    }
    ~Held()
    {
        if (p)
            p->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return p; }
};

ISC_QUAD copyBlob(Status& st, Attachment& from, Transaction& fromTransaction, ISC_QUAD id, Attachment& to,
                  Transaction& toTransaction)
{
    Held<Firebird::IBlob> in(from.handle()->openBlob(st.get(), fromTransaction.handle(), &id, 0, nullptr));
    ISC_QUAD copied{};
    Held<Firebird::IBlob> out(to.handle()->createBlob(st.get(), toTransaction.handle(), &copied, 0, nullptr));
    std::vector<char> chunk(32768);
    for (;;) {
        unsigned length = 0;
        // RESULT_SEGMENT means the segment was longer than the chunk and the rest comes on the
        // next call; both it and RESULT_OK carry length bytes. Any other result ends the copy.
        const int result = in->getSegment(st.get(), static_cast<unsigned>(chunk.size()), chunk.data(), &length);
        if (result != Firebird::IStatus::RESULT_OK && result != Firebird::IStatus::RESULT_SEGMENT)
            break;
        out->putSegment(st.get(), length, chunk.data());
    }
    in->close(st.get());
    // A successful close releases the blob interface, so the pointer is cleared to keep Held from
    // releasing it a second time; the cursor below is handled the same way.
    in.p = nullptr;
    out->close(st.get());
    out.p = nullptr;
    return copied;
}

} // namespace

qint64 copyRows(Attachment& from, Transaction& fromTransaction, const QString& select, Attachment& to,
                Transaction& toTransaction, const QString& insert, const std::function<void(qint64)>& tick)
{
    Status st;
    return guarded([&]() -> qint64 {
        const QByteArray selectText = select.toUtf8();
        const QByteArray insertText = insert.toUtf8();
        Held<Firebird::IStatement> reader(from.handle()->prepare(st.get(), fromTransaction.handle(), 0,
                                                                 selectText.constData(), 3,
                                                                 Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        Held<Firebird::IStatement> writer(to.handle()->prepare(st.get(), toTransaction.handle(), 0,
                                                               insertText.constData(), 3,
                                                               Firebird::IStatement::PREPARE_PREFETCH_METADATA));
        Held<Firebird::IMessageMetadata> message(writer->getInputMetadata(st.get()));
        Held<Firebird::IMessageMetadata> selected(reader->getOutputMetadata(st.get()));
        const unsigned count = message->getCount(st.get());
        if (selected->getCount(st.get()) != count)
            throw Error(QStringLiteral("Liczba kolumn zapytania (%1) różni się od liczby parametrów (%2)")
                            .arg(selected->getCount(st.get()))
                            .arg(count));
        struct BlobField {
            unsigned offset;
            unsigned nullOffset;
        };
        std::vector<BlobField> blobs;
        for (unsigned i = 0; i < count; ++i)
            if ((message->getType(st.get(), i) & ~1u) == SQL_BLOB)
                blobs.push_back({message->getOffset(st.get(), i), message->getNullOffset(st.get(), i)});
        std::vector<unsigned char> row(message->getMessageLength(st.get()));

        Held<Firebird::IResultSet> cursor(
            reader->openCursor(st.get(), fromTransaction.handle(), nullptr, nullptr, message.p, 0));
        qint64 copied = 0;
        while (cursor->fetchNext(st.get(), row.data()) == Firebird::IStatus::RESULT_OK) {
            for (const BlobField& b : blobs) {
                short isNull = 0;
                // A non-zero null indicator means the column is null, so no blob is copied and its
                // id is left as it is.
                std::memcpy(&isNull, row.data() + b.nullOffset, sizeof isNull);
                if (isNull)
                    continue;
                ISC_QUAD id{};
                std::memcpy(&id, row.data() + b.offset, sizeof id);
                // A source blob id only means something in the source database, so it is swapped
                // for the id of a fresh copy in the target before the insert.
                id = copyBlob(st, from, fromTransaction, id, to, toTransaction);
                std::memcpy(row.data() + b.offset, &id, sizeof id);
            }
            writer->execute(st.get(), toTransaction.handle(), message.p, row.data(), nullptr, nullptr);
            // The count rises before the test: 4,000 rows give ticks at 2,000 and 4,000, while
            // 3,999 rows give only one.
            if (++copied % 2000 == 0 && tick)
                tick(copied);
        }
        cursor->close(st.get());
        cursor.p = nullptr;
        return copied;
    });
}

} // namespace valdrin::fb
