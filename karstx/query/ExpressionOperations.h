#pragma once
// The interface's expression operations on engine handles: QuickExpression
// and FreeExpression as the interface frame forwards them.
#include <cstdint>

namespace karstx::query {

// hTable: a table or select handle; *hexp receives a new expression handle (0 on failure).
std::int32_t QuickExpressionByHandle(std::int32_t hTable, const char16_t *text, std::int32_t *hexp);
std::int32_t FreeExpressionByHandle(std::int32_t hexp);

} // namespace karstx::query
