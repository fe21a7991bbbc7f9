#include "app/store/MTblSystemData.h"

#include "app/store/TableWriterSupport.h"

using namespace TableWriterSupport;

namespace MTblSystemData {

namespace {

constexpr std::int32_t kSystemData = 12;
constexpr std::int32_t F56 = 56, F55 = 55; // record number, bytes

} // namespace

std::int32_t f_SaveSystemData(std::int32_t recordNumber, ByteArray &data)
{
    WriterCall w(Reaction::GoOn, QStringLiteral("OrvoTovrin.MTblSystemData"), QStringLiteral("f_SaveSystemData"));
    std::int32_t result = 0, hexp = 0, rows = 0;
    w.QuickExpression(kSystemData, KeyCondition(F56, recordNumber), hexp);
    w.RowCount(kSystemData, hexp, rows);
    if (rows > 1 && !w.Failed()) {
        // A number stored twice reads as no record: keep one row of it.
        if (w.DeleteRows(kSystemData, hexp) == rows)
            rows = 0;
    }
    if (rows > 0) {
        std::int32_t hub = 0;
        w.CreateUpdateBlock(kSystemData, hub);
        w.AddUpdateAction(hub, {F55, Bytes(data)}, karstx::UPDATE_SET);
        w.UpdateRows(hub, hexp, result);
        w.FreeUpdateBlock(hub);
    } else if (!w.Failed()) {
        // Without a count the row may exist: inserting then would make a
        // second row for the number.
        std::int32_t hds = 0;
        w.CreateDS(kSystemData, hds);
        w.SetColumns(hds, {{F55, Bytes(data)}, {F56, Integer(recordNumber)}});
        w.InsertRow(hds);
        if (w.LastError() == 0)
            result = 1;
        w.FreeDS(hds);
    }
    w.FreeExpression(hexp);
    return result;
}

} // namespace MTblSystemData
