// libFuzzer target: any bytes as a column layout file; what parses must write and parse back the same.
#include "dataset/gridfile.h"

#include <cstdint>
#include <cstdlib>

using namespace valdrin::data;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto columns = GridFile::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!columns)
        return 0;
    const auto again = GridFile::parse(GridFile::serialize(*columns));
    if (!again || *again != *columns)
        std::abort();
    return 0;
}
