// Reads arbitrary bytes as a catalog (".dbd"), in both open modes that read
// it, writes the records back and reads that image again: every count,
// offset, width and text of the file is met before it sizes anything.
#include <cstdint>
#include <vector>

#include "karstx/core/database/KarstCatalog.h"
#include "karstx/core/interface/KarstTypes.h"
#include "records/KarstRecords.h"

using namespace karstx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (std::uint32_t mode : {std::uint32_t(OPEN_EXCLUSIVE), std::uint32_t(OPEN_VIEW)}) {
        DatabaseHandle db{};
        db.catalogFile = -1;
        db.openMode = mode;
        db.flags = DBF_IN_CONTAINER;
        if (ParseCatalogImage(&db, data, size) == 0) {
            std::vector<std::uint8_t> image = BuildCatalogImage(&db);
            DatabaseHandle again{};
            again.catalogFile = -1;
            again.openMode = OPEN_EXCLUSIVE;
            again.flags = DBF_IN_CONTAINER;
            // What the engine writes it must read back.
            if (ParseCatalogImage(&again, image.data(), image.size()) != 0)
                __builtin_trap();
            FreeCatalogRecords(&again);
        }
        FreeCatalogRecords(&db);
    }
    return 0;
}
