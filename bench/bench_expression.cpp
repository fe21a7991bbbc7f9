// Reading a condition whose comparison is nested in many parentheses: the
// terms' array grows by doubling, so the time grows with the text's length,
// not with its square.
#include <benchmark/benchmark.h>

#include <string>

#include "karstx/query/ConditionExpression.h"
#include "tests/karstx/query/FakeTable.h"

namespace {

using namespace karstx::query;

void BM_QuickExpressionNested(benchmark::State &state)
{
    querytest::FakeTable table;
    table.AddColumn(u"F1", CT_INTEGER);
    const int depth = int(state.range(0));
    std::u16string text(std::size_t(depth), u'(');
    text += u"F1 = 7 ";
    for (int i = 0; i < depth; ++i)
        text += u") ";
    for (auto _ : state) {
        ExpressionHandle *h = nullptr;
        if (QuickExpressionImpl(&table.table, text.c_str(), &h) != 0) {
            state.SkipWithError("refused");
            return;
        }
        benchmark::DoNotOptimize(h->termCount);
        FreeExpressionImpl(h);
    }
    state.SetComplexityN(depth);
}
BENCHMARK(BM_QuickExpressionNested)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
