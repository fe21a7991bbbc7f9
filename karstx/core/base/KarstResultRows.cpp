/*
 * Builds one result row at a time for a running select, and measures a data set's widest column.
 * The base row's columns are gathered in the data set's row buffer, which later calls reuse, and a
 * distinct select compares that buffer with the rows already listed. A heap copy then goes to the
 * made table or the results' row list, and a callback select reports it to the event procedure.
 */
#include "karstx/core/base/KarstResultRows.h"

#include <cstdlib>
#include <cstring>

#include "karstx/core/base/KarstEvents.h"
#include "karstx/core/base/KarstHandles.h"
#include "karstx/core/base/KarstHeldRows.h"
#include "karstx/core/base/KarstNames.h"
#include "records/KarstResultCodes.h"
#include "karstx/core/interface/KarstTypes.h"
#include "karstx/query/SelectEngine.h"

namespace karstx {

namespace {

// Compares whole rows byte by byte, one after another, so the cost grows with the list; a null
// list holds nothing.
bool rowListHolds(DynArray *rows, const unsigned char *row, std::size_t width)
{
    for (std::int32_t i = 0; rows && i < rows->count; ++i) {
        const unsigned char *held = nullptr;
        if (ListedRowBytes(rows, i, &held) == DBSUCCESS && held && std::memcmp(held, row, width) == 0)
            return true;
    }
    return false;
}

} // namespace

std::int32_t AddResultRow(query::SelectHandle *s, const unsigned char *baseRow)
{
    if (!s || !baseRow || !s->storeDataSet || !s->resultsTable)
        return DBERR_NULL_PTR_PARAM;
    auto *ds = static_cast<DataSetHandle *>(s->storeDataSet);
    TableHandle *results = s->resultsTable;
    // With no base table the width is 0, so no column that has bytes passes the bounds test below.
    const std::uint32_t baseWidth = s->baseTable ? s->baseTable->rowBufferWidth : 0;
    for (std::int32_t i = 0; i < ds->columnCount; ++i) {
        const TableColumn *c = ds->columns[i].column;
        // A column outside the base row (a damaged layout) is left zero.
        if (c && c->rowOffset + c->byteWidth <= baseWidth &&
            ds->columns[i].offset + c->byteWidth <= ds->rowBufferWidth)
            std::memcpy(ds->rowBuffer + ds->columns[i].offset, baseRow + c->rowOffset, c->byteWidth);
    }
    const std::size_t width = ds->rowBufferWidth;
    const bool made = (s->options & SELF_MAKETABLE) != 0;
    if ((s->options & SELF_DISTINCT) && rowListHolds(results->rowList, ds->rowBuffer, width))
        return DBERR_DUPLICATE_ACTION;
    // malloc(0) may return null, which would read as memory running short.
    auto *copy = static_cast<unsigned char *>(std::malloc(width ? width : 1));
    if (!copy)
        return DBERR_MEMORY_ALLOC;
    std::memcpy(copy, ds->rowBuffer, width);
    std::int32_t rc = DBSUCCESS;
    if (made)
        rc = query::InsertMadeTableRow(s, copy);
    else if (!results->rowList || AppendDynArrayItem(results->rowList, &copy))
        rc = DBERR_MEMORY_ALLOC;
    else
        copy = nullptr; // the list owns it now
    // A duplicate returned earlier, so it is not counted.
    ++s->rowCounter;
    // The row is already stored when the event procedure is asked: a cancel or stop changes the
    // return code but does not take the row back.
    if (rc == DBSUCCESS && (s->options & SELF_CALLBACK)) {
        query::SelectEventInfo info{};
        info.table = static_cast<std::uint32_t>(handleOf(s->baseTable));
        if (s->baseTable)
            CopyWideBounded(info.tableName, s->baseTable->name, 32);
        info.user = s->user;
        info.select = static_cast<std::uint32_t>(handleOf(s));
        info.columnCount = s->columnInfoCount;
        info.columnInfos = s->columnInfos;
        KarstEventProc proc = EventProcOf(s->database);
        std::int32_t answer = proc ? proc(DBM_SELECT_ROW, &info) : DBR_OK;
        if (answer == DBR_CANCEL || answer == DBR_STOP)
            rc = DBERR_STOPPED_BY_USER;
    }
    // Null once the list owns the row; a made table's copy is freed here, whether or not the
    // insert succeeded.
    std::free(copy);
    return rc;
}

std::int32_t QueryWidestDSColumn(const DataSetHandle *ds, std::int32_t *width)
{
    if (!width)
        return DBERR_NULL_PTR_PARAM;
    *width = 0;
    // A null data set gives width 0 and success; widths 4, 64 and 8 give 64.
    for (std::int32_t i = 0; ds && ds->columns && i < ds->columnCount; ++i)
        if (const TableColumn *c = ds->columns[i].column; c && static_cast<std::int32_t>(c->byteWidth) > *width)
            *width = static_cast<std::int32_t>(c->byteWidth);
    return DBSUCCESS;
}

} // namespace karstx
