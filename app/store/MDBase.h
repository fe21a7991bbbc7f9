#pragma once
#include <QString>
#include <cstdint>
#include <functional>
namespace MDBase {
std::int32_t CreateProject(const QString &path, std::int32_t model);
std::int32_t OpenProject(const QString &path);
// 0, or the engine's code when the close could not make the last changes
// durable (the engine keeps them beside the file for the next open).
std::int32_t CloseDB();
// Closes as CloseDB does but writes nothing: no clean-up and no packing, for
// a file that failed to open or that must stay as it was found.
std::int32_t ReleaseDB();
void CompactDataBase(bool deleteCommands);
bool IsFileOpen();
QString DBName();
std::int32_t BaseUnitModel();
std::int32_t FileVersion();
bool CalculateProjectSize();
void SetCalculateProjectSize(bool on);
QString TblName(std::int32_t n);
QString FieldName(std::int32_t n);
std::int32_t TblHandles(std::int32_t n);
std::int32_t DeleteRows(std::int32_t tableNumber, std::int32_t hexp);
std::int32_t FreeExpression(std::int32_t h);   // always 0
std::int32_t FreeSelect(std::int32_t h);       // always 0
std::int32_t FreeUpdateBlock(std::int32_t h);  // always 0
void Initialize();
void Terminate();
// The clean-up that runs before every compaction of an open project (the
// unreferenced-object cascade); the project-file objects install it, so the
// database never calls up into the layers above it.
void SetCleanUp(std::function<void(bool deleteCommands)> cleanUp);
}
