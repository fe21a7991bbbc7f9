/*
 * Turns numeric result codes into English text and symbolic names, and turns C runtime errno
 * values into result codes of the same family. Two constant tables hold the text and the names,
 * both indexed by code minus 1000, so a code finds its message and its name at the same position.
 * One pair of lookups hands out pointers into those tables, while a third copies text into a
 * caller's buffer and, for codes past the tables, passes the question to a loaded protocol
 * library. Nothing here modifies shared state, so the functions need no particular call order.
 */
#include "karstx/core/interface/KarstMessages.h"

#include <cerrno>
#include <string_view>

#include "karstx/core/base/EngineInstance.h"
#include "records/KarstResultCodes.h"

namespace karstx {

namespace {

// Kept outside the message table because code 0 has no slot in an array whose first entry stands
// for 1000. Both message lookups test for 0 by hand and use this string.
constexpr const char16_t *kSuccess = u"Successful completion";
// Fallback text of RetrieveString. It accompanies two different return values, DBSUCCESS for high
// codes that no protocol library was asked about and DBERR_INVALID_ERRORID for codes that match
// nothing, so the text alone does not tell a caller which case occurred. resultCodeMessage does
// not use it and returns null instead.
constexpr const char16_t *kUnknown = u"Unknown";

// Indexed by code - 1000.
constexpr const char16_t *kMessages[] = {
    u"Error base", // 1000
    u"Unable to open the database in the specified open-mode", // 1001
    u"The specified database already exists", // 1002
    u"Unable to drop a locked database", // 1003
    u"Unable to lock database after maximum number of retries", // 1004
    u"The length of the specified key expression is invalid", // 1005
    u"JOINed columns must match in type and width", // 1006
    u"Error creating the Database Access File (.daf)", // 1007
    u"File already exists and cannot be overwritten", // 1008
    u"The list of joined columns contains one or more invalid column names", // 1009
    u"Semaphore name is already in use", // 1010
    u"Internal DOS error", // 1011
    u"An external event unblocked the requester thread", // 1012
    u"Invalid semaphore handle", // 1013
    u"Invalid semaphore name", // 1014
    u"Invalid parameter passed to a semaphore related function", // 1015
    u"Not enough memory to complete semaphore operation", // 1016
    u"Caller thread is not the semaphore's owner", // 1017
    u"Unable to close a semaphore because another thread is using it", // 1018
    u"The process that owned the semaphore has died", // 1019
    u"Semaphore timed-out", // 1020
    u"Too many semaphore handles in the system", // 1021
    u"Semaphore requests exceed 65535", // 1022
    u"Can't add more than one action for the same column in update block", // 1023
    u"The specified column already exists", // 1024
    u"Duplicate columns of type CT_COUNTER are not allowed", // 1025
    u"Cannot create a table with the name of an existing table", // 1026
    u"Duplicate columns of type CT_UPDATECOUNT are not allowed", // 1027
    u"Error adding a unique index key that already exists", // 1028
    u"The end of the index file has been unexpectedly reached", // 1029
    u"Internal error. Restore database tables and recreate index files", // 1030
    u"The update action is not available for type CT_BOOLEAN", // 1031
    u"The update action is not available for type CT_BYTE", // 1032
    u"The update action is not available for type CT_COUNTER", // 1033
    u"The update action is not available for type CT_DATE", // 1034
    u"The update action is not available for type CT_DWORD", // 1035
    u"The update action is not available for type CT_FLOAT", // 1036
    u"The update action is not available for type CT_CHAR", // 1037
    u"The update action is not available for type CT_INTEGER", // 1038
    u"The update action is not available for type CT_NUMERIC", // 1039
    u"Operation not supported on specified data type", // 1040
    u"The update action is not available for type CT_SMALLINT", // 1041
    u"The update action is not available for type CT_UPDATECOUNT", // 1042
    u"The update action is not available for type CT_LONGVARCHAR", // 1043
    u"The update action is not available for type CT_WORD", // 1044
    u"Failed to locate index file during integrity check", // 1045
    u"Cannot complete operation with the current database open-mode", // 1046
    u"Internal and obsolete return code", // 1047
    u"Valid boolean values are 'Y' or 'T', and 'N' or 'F'", // 1048
    u"Alphabetical or parenthesis character expected", // 1049
    u"Invalid change specification. Syntax: 'text_to_find/text_to_replace'", // 1050
    u"Unknown error code returned by database driver", // 1051
    u"Invalid count of columns", // 1052
    u"Specified column type is invalid or unsupported", // 1053
    u"The specified column does not exist in this table", // 1054
    u"The specified column name is either too long, or has zero length", // 1055
    u"An invalid digit was found when parsing a date value", // 1056
    u"The length of the date field must be 8", // 1057
    u"Invalid date units", // 1058
    u"The day value of this column is invalid", // 1059
    u"The specified database filename is invalid", // 1060
    u"Specified database path is invalid or cannot be accessed", // 1061
    u"The decimal width of a CT_NUMERIC column cannot exceed its total column width", // 1062
    u"The specified error id value is out of range", // 1063
    u"Expression operation not supported on specified data type", // 1064
    u"Specified filename is invalid", // 1065
    u"The database handle is invalid", // 1066
    u"The data-space handle is invalid", // 1067
    u"Invalid expression handle", // 1068
    u"Invalid join handle", // 1069
    u"Invalid select handle", // 1070
    u"Invalid table handle", // 1071
    u"Invalid update block handle", // 1072
    u"Import column not found on specified table", // 1073
    u"Specified index does not exist in this database", // 1074
    u"Invalid number of NDXINFO structures", // 1075
    u"The specified 'joined' column is invalid", // 1076
    u"The specified key expression is invalid", // 1077
    u"The specified logical operation is invalid", // 1078
    u"The month value of this column is invalid", // 1079
    u"An invalid digit was found when parsing a numeric value", // 1080
    u"Specified expression operator is invalid or unsupported", // 1081
    u"Invalid database open-mode", // 1082
    u"One or more pointer parameters are NULL", // 1083
    u"Structure size is incompatible with this table's record width", // 1084
    u"Invalid physical table", // 1085
    u"Invalid number of TBLINFO structures", // 1086
    u"Invalid update action", // 1087
    u"UPDATE procedure returned an invalid authentication value", // 1088
    u"A thread attempted to unlock a resource locked by another thread", // 1089
    u"Column width must be greater than or equal to 1 and less than the maximum supported width", // 1090
    u"Null database instance handle", // 1091
    u"The requested index key was not found", // 1092
    u"The requested index key may have been found", // 1093
    u"Error allocating memory", // 1094
    u"Cannot drop the database while other users have it open", // 1095
    u"Only extended numeric columns allowed", // 1096
    u"Function LockTable was called twice for the same table", // 1097
    u"The specified column cannot be indexed", // 1098
    u"Specified result row index is out of range", // 1099
    u"Missing units in date update expression", // 1100
    u"A numeric value must have at least one digit", // 1101
    u"Import file header not found at the beginning of the file", // 1102
    u"Pool of file handles has been exhausted", // 1103
    u"Flag SELF_DYNAMIC cannot be used in join operations", // 1104
    u"Null database handle", // 1105
    u"Null data space handle", // 1106
    u"Null expression handle", // 1107
    u"Null database engine instance handle", // 1108
    u"Null join handle", // 1109
    u"Null select handle", // 1110
    u"Null table handle", // 1111
    u"Null update block handle", // 1112
    u"Error creating the specified export file", // 1113
    u"Error opening the specified import file", // 1114
    u"Error opening specified database dictionary file (.dbd)", // 1115
    u"Error reading from database dictionary file (.dbd)", // 1116
    u"The specified record has been previously deleted", // 1117
    u"Maximum number of records reached", // 1118
    u"Processing stopped as a result of return code from user callback", // 1119
    u"Joined table collides with main join table", // 1120
    u"Table already exists with the name of the table being catalogued", // 1121
    u"Failed to locate table during integrity check", // 1122
    u"The specified table is not currently locked", // 1123
    u"Maximum number of rows reached", // 1124
    u"The number of longvarchar columns per table has been exceeded", // 1125
    u"The top of the index file has been unexpectedly reached", // 1126
    u"Unmatched tables in select operation", // 1127
    u"Failed to locate variable data file during integrity check", // 1128
    u"Error writing to database dictionary file (.dbd)", // 1129
    u"Error writing to an export file", // 1130
    u"General failure writing to a disk file", // 1131
    u"Internal index name for 'counter' column collides with existing one", // 1132
    u"Table name maximum length exceeded", // 1133
    u"Index name maximum length exceeded", // 1134
    u"Error composing table or index file name", // 1135
    u"Width of specified value exceeds column width", // 1136
    u"Unable to map database driver procedure", // 1137
    u"Unable to load the specified database driver dynamic link library", // 1138
    u"Two or more columns share the same name", // 1139
    u"The database in use by another thread", // 1140
    u"Table in use by another thread", // 1141
    u"Unable to lock table after several attempts", // 1142
    u"Cannot promote current database access to requested mode", // 1143
    u"Index names can only contain alphanumerical characters and spaces", // 1144
    u"You must specify an event procedure before calling this function", // 1145
    u"Invalid February day", // 1146
    u"Duplicate index name", // 1147
    u"The specified column must be indexed", // 1148
    u"The specified index must contain unique entries", // 1149
    u"The specified expression or update block has no terms or actions", // 1150
    u"The specified column already exists", // 1151
    u"The specified numeric value is out of range", // 1152
    u"The database was closed, but its last changes could not be written to the disk; it opens again as the disk holds it", // 1153
    u"Invalid database driver capability", // 1154
    u"Nested database transactions are not allowed", // 1155
    u"Invalid handle to database transaction", // 1156
    u"Error allocating memory from the caller's stack", // 1157
    u"At least one column could not be matched in joined table(s)", // 1158
    u"A database transaction must have been previosuly started", // 1159
    u"Insufficient space to return column value", // 1160
    u"A passed in array has an improper size for this function", // 1161
    u"The update action is not available for type CT_VARCHAR", // 1162
    u"Unable to create In-Progress-Transaction (.ipt) file", // 1163
    u"A transaction is active", // 1164
    u"The specified table name is invalid for this database", // 1165
    u"A recursive internal-lock conflict occurred", // 1166
    u"Bad file handle or an attempt was made to write to a read-only device", // 1167
    u"Attempt to open read-only file for write access", // 1168
    u"Too many files open", // 1169
    u"Invalid file or directory name", // 1170
    u"No space left on device", // 1171
    u"Transaction internally rolled back.", // 1172
    u"Unknown runtime IO error", // 1173
    u"Specified table record too long", // 1174
    u"Invalid expression", // 1175
    u"At least one missing left parenthesis", // 1176
    u"Expected data term", // 1177
    u"Expected logical operator", // 1178
    u"Too many left parenthesis", // 1179
    u"Invalid transaction table.  Transaction rolled back.", // 1180
    u"Expected single quote character in string", // 1181
    u"Specified handle not related to requested handle", // 1182
    u"Cannot perform function on a column of this type", // 1183
    u"An invalid digit was found when parsing a time value", // 1184
    u"The length of the time field must be 6", // 1185
    u"The minute value of this column is invalid", // 1186
    u"The seconds value of this column is invalid", // 1187
    u"The hour value of this column is invalid", // 1188
    u"The operation is not available for type CT_TIME", // 1189
    u"The operation is not available for type CT_TIMESTAMP", // 1190
    u"Invalid time units. Use 'h' for hours, 'm' for minutes, and 's' for seconds", // 1191
    u"Missing units in time update expression: h=hours, m=minutes, s=seconds", // 1192
    u"The operation is not available for type CT_BINARY", // 1193
    u"The operation is not available for type CT_TINYINT", // 1194
    u"The operation is not available for type CT_REAL", // 1195
    u"The operation is not available for type CT_LONGVARBINARY", // 1196
    u"The maximum number of longvarbinary columns per table has been exceeded", // 1197
    u"Missing colon character in input numeric string", // 1198
    u"Missing variable-length import file", // 1199
    u"Error reading variable length data from import file", // 1200
    u"Error find location of data in import file", // 1201
    u"The database instance handle is invalid", // 1202
    u"No results table found", // 1203
    u"Another user has modified this row", // 1204
    u"Function or feature not supported in this environment or in this release", // 1205
    u"No indexing of memory-based tables is allowed", // 1206
    u"Longvarchar or longvarbinary type columns not allowed in memory-based tables", // 1207
    u"Counter type columns not allowed in memory-based tables", // 1208
    u"Cannot catalog to a memory-based table", // 1209
    u"Cannot open the specified script file", // 1210
    u"Unable to open the specified table data file", // 1211
    u"Unable to create the C header file", // 1212
    u"Unable to create script output file", // 1213
    u"The maximum number of varchar columns per table has been exceeded", // 1214
    u"Unable to map communications driver procedure", // 1215
    u"Unable to load the specified communications driver dynamic link library", // 1216
    u"Unable to drop all columns of a table. Drop the table instead", // 1217
    u"Unable to drop a column included in a compound key", // 1218
    u"The maximumn number of protocols per instance has been reached", // 1219
    u"This protocol name has not been added to this instance", // 1220
    u"The user-supplied data was truncated to fit the specified column", // 1221
    u"Event proc decided not to attempt a reconnect", // 1222
    u"Specified error log path is invalid", // 1223
    u"Specified transaction path is invalid", // 1224
    u"Invalid time type", // 1225
    u"Too many key fields specified for standalone index", // 1226
    u"Null standalone index handle", // 1227
    u"Invalid standalone index handle", // 1228
    u"A zero value cannot be inserted into a standalone index", // 1229
    u"User permission settings do not allow this operation", // 1230
    u"Duplicate user name", // 1231
    u"Invalid user name", // 1232
    u"Duplicate access group name", // 1233
    u"Invalid access group name", // 1234
    u"User already associated with specified group", // 1235
    u"Duplicate database name", // 1236
    u"Invalid database name", // 1237
    u"Database is already associated with specified access group", // 1238
    u"Invalid server password", // 1239
    u"The update action is not available for type CT_LONGINT", // 1240
    u"Invalid administrative session handle", // 1241
    u"Cannot delete system-generated groups", // 1242
    u"Administrator account required", // 1243
    u"Duplicate storage volume name", // 1244
    u"Invalid storage volume name", // 1245
    u"Invalid storage volume path", // 1246
    u"Server configuration file appears to be corrupted", // 1247
    u"No default volume defined for this server", // 1248
    u"Duplicate communications processor name", // 1249
    u"Invalid communications processor name", // 1250
    u"The specified new password is invalid", // 1251
    u"User must change the password", // 1252
    u"User's current password expired", // 1253
    u"Function not available in Client/Server version", // 1254
    u"User is already logged on", // 1255
    u"Maximum number of concurrent logged on users has been reached", // 1256
    u"Invalid character in administrative name. Alphabetical and spaces only allowed", // 1257
    u"Invalid user, group, or volume name", // 1258
    u"Session terminated do to protection violation", // 1259
    u"The user does not belong to the specified access group", // 1260
    u"The database is not associated with the specified access group", // 1261
    u"Unable to open database compound file", // 1262
    u"Invalid time period", // 1263
    u"Unable to translate UNICODE character to MBCS character", // 1264
    u"Unable to translate MBCS character to UNICODE character", // 1265
    u"IO Error on Qfs file", // 1266
    u"Equal sign expected in update expression", // 1267
    u"The WHERE clause is missing", // 1268
    u"Quoted value expected in update expression", // 1269
    u"Syntax error in update expression. Check update actions and arithmetic operators", // 1270
    u"Invalid column list specification in SQL statement", // 1271
    u"The FROM clause is missing", // 1272
    u"Table name missing in SQL statement. At least one table must be specified", // 1273
    u"The SQL statement is incorrect. Check for missing INTO, FROM, WHERE, etc", // 1274
    u"The specified SQL syntax is not supported at the moment", // 1275
    u"", // 1276
    u"Invalid database driver", // 1277
    u"There is insufficient space to migrate the specified database", // 1278
    u"The specified database file is either invalid or not supported in this version", // 1279
    u"A parenthesis specified by the SQL syntax is missing", // 1280
    u"Aggregate function specification is syntactically incorrect", // 1281
    u"Non-aggregate function specified", // 1282
    u"Aggregate function not allowed on the specified column type", // 1283
    u"Specified column does not belong to any of the named tables", // 1284
    u"Column name appears in multiple tables. Resolve ambiguity by using table_name.column_name syntax", // 1285
    u"No columns specified for joined table", // 1286
    u"Invalid lock table mode", // 1287
    u"Invalid column specified in GROUP BY clause", // 1288
    u"A DISTINCT aggregate function must appear by itself", // 1289
    u"The specified select handle has other select results that depend on it", // 1290
    u"Multiple DISTINCT aggregate functions are not allowed", // 1291
    u"The application is trying to create a file with a block size smaller than allowed", // 1292
    u"The index file header is invalid because the signatures do not match", // 1293
    u"The specified column cannot be changed", // 1294
    u"File read runtime IO error", // 1295
    u"File seek runtime IO error", // 1296
    u"File write runtime IO error", // 1297
    u"Internal error closing table semaphore", // 1298
    u"Internal error closing database semaphore", // 1299
    u"Internal error creating table semaphore", // 1300
    u"Internal error creating database semaphore", // 1301
    u"Table semaphore timed out", // 1302
    u"Database semaphore timed out", // 1303
    u"Internal error releasing table semaphore", // 1304
    u"Internal error releasing database semaphore", // 1305
    u"Unable to locate physical table row associated with specified result row", // 1306
    u"The table is currently in use for read-only access", // 1307
    u"The specified database catalog file is downlevel. Please upgrade your database", // 1308
    u"The specified cursor name is invalid", // 1309
    u"The specified cursor name is in use", // 1310
    u"The specified results set is not associated with an SQL cursor", // 1311
    u"Closing parenthesis expected", // 1312
    u"The number and or type of SELECTed columns does not match the table columns", // 1313
    u"The number of insertion columns does not match the number of SELECTed columns", // 1314
    u"The type of insertion and SELECTed columns must be identical", // 1315
    u"The table name specified in the INTO clause already exists", // 1316
    u"A nested SELECT statement was expect following the leading parenthesis", // 1317
    u"GROUP BY clause not allowed in nested SELECT statements", // 1318
    u"FOR UPDATE clause not allowed in nested SELECT statements", // 1319
    u"The specified default date, time, or timestamp is invalid", // 1320
    u"The specified SQL verb is not recognized by the SQL parser", // 1321
    u"Unexpected type of date/time escape sequence", // 1322
    u"The specified date/time escape sequence is invalid", // 1323
    u"The specified default value exceeds the column's width", // 1324
    u"Expected DEFAULT clause in column definition", // 1325
    u"Soundex algorithm is only supported for ASCII characters", // 1326
    u"The specified language is not supported by the specified character set", // 1327
    u"The specified character set is not supported", // 1328
    u"Default locale cannot be set because there is at least one open database", // 1329
    u"Expected INTO keyword in SQL statement", // 1330
    u"Expected FROM keyword in SQL statement", // 1331
    u"Expected TABLE keyword in SQL statement", // 1332
    u"Expected WHERE keyword in SQL statement", // 1333
    u"Expected SET keyword in SQL statement", // 1334
    u"Expected logical operator (AND, OR) keyword in SQL statement", // 1335
    u"Expected AS keyword in SQL statement", // 1336
    u"The table name in a \"table.column\" token is invalid", // 1337
    u"The column name does not belong to any of the tables mentioned in the statement", // 1338
    u"Expected UPDATE keyword in SQL statement", // 1339
    u"Expected BY keyword in SQL statement", // 1340
    u"Unexpected token or keyword", // 1341
    u"Missing DATE keyword from CURRENT DATE token", // 1342
    u"Missing TIME keyword from CURRENT TIME token", // 1343
    u"Missing TIMESTAMP keyword from CURRENT TIMESTAMP token", // 1344
    u"The specified UPDATE function is invalid", // 1345
    u"Missing OF keyword from CURRENT OF clause", // 1346
    u"Asterisk specified for DISTINCT aggregate function", // 1347
    u"The non-DISTINCT form of the COUNT aggregate function can only speficy * as in COUNT(*)", // 1348
    u"An aggregate function has been mentioned in an ORDER BY clause", // 1349
};
// The 350 entries cover 1000 to 1349, and the range tests further down repeat those limits as
// literals. An added or lost entry stops the build here instead of letting a lookup run past the
// end. The check counts entries only, so two swapped lines would still compile and give wrong
// text. Extending the table means changing this number, the one for the names, the limits in both
// pointer lookups, and the 350 and 1350 in RetrieveString.
static_assert(sizeof kMessages / sizeof kMessages[0] == 350);

// Public names of the type library, indexed by code - 1000; empty for none.
constexpr const char *kNames[] = {
    "DBERR_BASE",
    "DBERR_ACCESS_DENIED",
    "DBERR_ALREADY_EXISTS",
    "DBERR_CANTDROP_LOCKED",
    "DBERR_CANT_LOCK_DB",
    "DBERR_INVALID_KEYEXP_LENGTH",
    "DBERR_COLUMNS_MUST_MATCH",
    "DBERR_CREATING_DAF",
    "DBERR_DESTFILE_EXISTS",
    "DBERR_INVALID_JCOLS",
    "DBERR_DOS_DUPLICATE_NAME",
    "DBERR_DOS_INTERNAL",
    "DBERR_DOS_INTERRUPT",
    "DBERR_DOS_INVALID_HANDLE",
    "DBERR_DOS_INVALID_NAME",
    "DBERR_DOS_INVALID_PARAMETER",
    "DBERR_DOS_NOT_ENOUGH_MEMORY",
    "DBERR_DOS_NOT_OWNER",
    "DBERR_DOS_SEM_BUSY",
    "DBERR_DOS_SEM_OWNER_DIED",
    "DBERR_DOS_TIMEOUT",
    "DBERR_DOS_TOO_MANY_HANDLES",
    "DBERR_DOS_TOO_MANY_SEM_REQUESTS",
    "DBERR_DUPLICATE_ACTION",
    "DBERR_DUPLICATE_COLNAME",
    "DBERR_DUPLICATE_COUNTER",
    "DBERR_DUPLICATE_TABLE",
    "DBERR_DUPLICATE_UPDATECOUNT",
    "DBERR_DUP_UNIQUE_KEY",
    "DBERR_END_OF_INDEX",
    "DBERR_ENGINE_INTERNAL",
    "DBERR_ILLEGAL_BOOLEAN_ACTION",
    "DBERR_ILLEGAL_BYTE_ACTION",
    "DBERR_ILLEGAL_COUNTER_ACTION",
    "DBERR_ILLEGAL_DATE_ACTION",
    "DBERR_ILLEGAL_DWORD_ACTION",
    "DBERR_ILLEGAL_FLOAT_ACTION",
    "DBERR_ILLEGAL_CHAR_ACTION",
    "DBERR_ILLEGAL_INTEGER_ACTION",
    "DBERR_ILLEGAL_NUMERIC_ACTION",
    "DBERR_ILLEGAL_OP",
    "DBERR_ILLEGAL_SMALLINT_ACTION",
    "DBERR_ILLEGAL_UPDCOUNT_ACTION",
    "DBERR_ILLEGAL_LONGVCHAR_ACTION",
    "DBERR_ILLEGAL_WORD_ACTION",
    "DBERR_INDEX_NOT_FOUND",
    "DBERR_INSUFFICIENT_ACCESS",
    "DBERR_INTERNAL_DB",
    "DBERR_INVALID_BOOL_VALUE",
    "DBERR_INVALID_CHARACTER",
    "DBERR_INVALID_CHG_ACTION",
    "DBERR_INVALID_CODE",
    "DBERR_INVALID_COLCOUNT",
    "DBERR_INVALID_COLTYPE",
    "DBERR_INVALID_COLUMN",
    "DBERR_INVALID_COL_NAME",
    "DBERR_INVALID_DATEDIGIT",
    "DBERR_INVALID_DATELEN",
    "DBERR_INVALID_DATE_UNITS",
    "DBERR_INVALID_DAY",
    "DBERR_INVALID_DBFNAME",
    "DBERR_INVALID_DBPATH",
    "DBERR_INVALID_DEC_PART",
    "DBERR_INVALID_ERRORID",
    "DBERR_INVALID_EXP_OP",
    "DBERR_INVALID_FNAME",
    "DBERR_INVALID_HDB",
    "DBERR_INVALID_HDS",
    "DBERR_INVALID_HEXP",
    "DBERR_INVALID_HJOIN",
    "DBERR_INVALID_HSELECT",
    "DBERR_INVALID_HTABLE",
    "DBERR_INVALID_HUB",
    "DBERR_INVALID_IMPORTCOL",
    "DBERR_INVALID_INDEX",
    "DBERR_INVALID_INDEX_COUNT",
    "DBERR_INVALID_JCOLUMN",
    "DBERR_INVALID_KEYEXP",
    "DBERR_INVALID_LOGICAL_OP",
    "DBERR_INVALID_MONTH",
    "DBERR_INVALID_NUMDIGIT",
    "DBERR_INVALID_OP",
    "DBERR_INVALID_OPENMODE",
    "DBERR_NULL_PTR_PARAM",
    "DBERR_INVALID_STRUCT_SIZE",
    "DBERR_INVALID_TABLE",
    "DBERR_INVALID_TABLE_COUNT",
    "DBERR_INVALID_UPD_ACTION",
    "DBERR_INVALID_UPD_PROC",
    "DBERR_CROSS_THREAD_UNLOCK",
    "DBERR_INVALID_WIDTH",
    "DBERR_NULL_HDBINST",
    "DBERR_KEY_NOT_FOUND",
    "DBERR_MAYBE_FOUND_IT",
    "DBERR_MEMORY_ALLOC",
    "DBERR_MULTIPLE_USERS",
    "DBERR_MUSTBE_EXTNUMERIC",
    "DBERR_NESTED_LOCK",
    "DBERR_NOT_INDEXABLE",
    "DBERR_NO_DATA",
    "DBERR_NO_DATE_UNITS",
    "DBERR_NO_DIGITS",
    "DBERR_NO_HEADER_FOUND",
    "DBERR_NO_MORE_FILES",
    "DBERR_NO_DYNAMIC_JOINS",
    "DBERR_NULL_HDB",
    "DBERR_NULL_HDS",
    "DBERR_NULL_HEXP",
    "DBERR_NULL_HINSTANCE",
    "DBERR_NULL_HJOIN",
    "DBERR_NULL_HSELECT",
    "DBERR_NULL_HTABLE",
    "DBERR_NULL_HUB",
    "DBERR_OPEN_EXPORTFILE",
    "DBERR_OPEN_IMPORTFILE",
    "DBERR_OPNDBDFILE",
    "DBERR_RDDBDFILE",
    "DBERR_RECORD_DELETED",
    "DBERR_RECORD_RANGE",
    "DBERR_STOPPED_BY_USER",
    "DBERR_TABLES_COLLIDE",
    "DBERR_TABLE_EXISTS",
    "DBERR_TABLE_NOT_FOUND",
    "DBERR_TABLE_NOT_LOCKED",
    "DBERR_TABLE_WRAPPED",
    "DBERR_TOO_MANY_LONGVARCHAR",
    "DBERR_TOP_OF_INDEX",
    "DBERR_UNMATCHED_TABLES",
    "DBERR_LONGVARCHAR_NOT_FOUND",
    "DBERR_WRDBDFILE",
    "DBERR_WREXPORTFILE",
    "DBERR_WRFILE",
    "DBERR_COUNTERS_COLLIDE",
    "DBERR_INVALID_TBL_NAME_LENGTH",
    "DBERR_INVALID_NDX_NAME_LENGTH",
    "DBERR_COMPOSING_FNAME",
    "DBERR_VALUE_DOES_NOT_FIT",
    "DBERR_MAPPING_DRV_PROC",
    "DBERR_LOADING_DRIVER_DLL",
    "DBERR_AMBIGUOUS_COL_NAME",
    "DBERR_DB_IN_USE",
    "DBERR_TABLE_IN_USE",
    "DBERR_CANT_LOCK_TABLE",
    "DBERR_CANT_PROMOTE",
    "DBERR_INVALID_INDEX_NAME_CHAR",
    "DBERR_INVALID_EVENT_PROC",
    "DBERR_NOT_A_LEAP_YEAR",
    "DBERR_DUPLICATE_INDEX_NAME",
    "DBERR_COLUMN_MUSTBE_INDEXED",
    "DBERR_INDEX_MUSTBE_UNIQUE",
    "DBERR_EMPTY_OBJECT",
    "DBERR_DUPLICATE_DRV_COLNAME",
    "DBERR_NUMERIC_OUT_OF_RANGE",
    "",
    "DBERR_INVALID_DRIVER_CAP",
    "DBERR_NESTED_TRANS",
    "DBERR_INVALID_HTRANS",
    "DBERR_STACK_ALLOC",
    "DBERR_NO_JOIN_COL_DATA",
    "DBERR_TRANS_NOT_ACTIVE",
    "DBERR_INSUFFICIENT_SPACE",
    "DBERR_IMPROPER_ARRAY_SIZE",
    "DBERR_ILLEGAL_VCHAR_ACTION",
    "DBERR_CANT_CREATE_IPT",
    "DBERR_ACTIVE_TRANSACTION",
    "DBERR_INVALID_TABLE_NAME",
    "DBERR_INCOMPATIBLE_LOCK",
    "DBERR_CRT_EBADF",
    "DBERR_CRT_EACCES",
    "DBERR_CRT_EMFILE",
    "DBERR_CRT_ENOENT",
    "DBERR_CRT_ENOSPC",
    "DBERR_INTERNAL_ROLLBACK",
    "DBERR_CRT_IO",
    "DBERR_DRV_RECORD_TOO_BIG",
    "DBERR_INVALID_EXPRESSION",
    "DBERR_MISSING_LPAREN",
    "DBERR_MISSING_DATA",
    "DBERR_MISSING_LOGOP",
    "DBERR_TOO_MANY_LPAREN",
    "DBERR_TABLE_NOT_IN_TRANS",
    "DBERR_MISSING_SINGLE_QUOTE",
    "DBERR_UNRELATED_HANDLE",
    "DBERR_INVALID_COL_FUNCTION",
    "DBERR_INVALID_TIMEDIGIT",
    "DBERR_INVALID_TIMELEN",
    "DBERR_INVALID_MINUTE",
    "DBERR_INVALID_SECONDS",
    "DBERR_INVALID_HOUR",
    "DBERR_ILLEGAL_TIME_ACTION",
    "DBERR_ILLEGAL_TIMESTAMP_ACTION",
    "DBERR_INVALID_TIME_UNITS",
    "DBERR_NO_TIME_UNITS",
    "DBERR_ILLEGAL_BINARY_ACTION",
    "DBERR_ILLEGAL_TINYINT_ACTION",
    "DBERR_ILLEGAL_REAL_ACTION",
    "DBERR_ILLEGAL_LONGVBIN_ACTION",
    "DBERR_TOO_MANY_LONGVARBINARY",
    "DBERR_MISSING_COLON",
    "DBERR_MISSING_IMPORT_FILE",
    "DBERR_READING_IMPORT_FILE",
    "DBERR_POSITIONING_IN_FILE",
    "DBERR_INVALID_HDBINST",
    "DBERR_NO_RESULTS_TABLE",
    "DBERR_MODIFIED_ROW",
    "DBERR_NOT_SUPPORTED",
    "DBERR_NOINMEMORY_INDEX",
    "DBERR_NOVDATA_INMEMORY",
    "DBERR_NOCOUNTER_INMEMORY",
    "DBERR_NOCATALOG_INMEMORY",
    "DBERR_CANTOPEN_SCRIPTFILE",
    "DBERR_INVALID_TABLEFILE",
    "DBERR_CANT_CREATE_HEADER",
    "DBERR_CANTOPEN_OUTFILE",
    "DBERR_TOO_MANY_VARCHAR",
    "DBERR_MAP_COMMDRV_PROC",
    "DBERR_LOADING_COMMDRV_DLL",
    "DBERR_NO_COLUMNS_LEFT",
    "DBERR_UNBAL_COMPOUND_KEY",
    "DBERR_MAX_PROTOCOLS",
    "DBERR_INVALID_PROTOCOL",
    "",
    "DBERR_NO_RECONNECT_BY_USER",
    "DBERR_INVALID_LOG_PATH",
    "DBERR_INVALID_TRANS_PATH",
    "DBERR_INVALID_TIMETYPE",
    "DBERR_TOO_MANY_SAKEY_FIELDS",
    "DBERR_NULL_HINDEX",
    "DBERR_INVALID_HINDEX",
    "DBERR_ZERO_VALUE_UNALLOWED",
    "DBERR_NOT_PERMITTED",
    "DBERR_DUP_USER_NAME",
    "DBERR_INVALID_USER_NAME",
    "DBERR_DUP_GROUP_NAME",
    "DBERR_INVALID_GROUP_NAME",
    "DBERR_USER_ALREADY_BELONGS",
    "DBERR_DUP_DB_NAME",
    "DBERR_INVALID_DB_NAME",
    "DBERR_DB_ALREADY_BELONGS",
    "DBERR_INVALID_PASSWORD",
    "",
    "DBERR_INVALID_HADMIN",
    "DBERR_SYS_GENERATED",
    "DBERR_ADMIN_ONLY",
    "DBERR_DUP_VOLUME_NAME",
    "DBERR_INVALID_VOLUME_NAME",
    "DBERR_INVALID_VOLPATH",
    "DBERR_CFGFILE_CORRUPTED",
    "DBERR_UNDEFINED_DEFVOLUME",
    "DBERR_DUP_MONITOR_NAME",
    "DBERR_INVALID_MONITOR_NAME",
    "DBERR_INVALID_NEW_PASSWORD",
    "DBERR_MUST_CHANGE_PASSWORD",
    "DBERR_PASSWORD_EXPIRED",
    "DBERR_NOT_SUPPORTED_CS",
    "DBERR_ALREADY_LOGGED_ON",
    "DBERR_MAX_LOGONS_REACHED",
    "DBERR_ADMIN_NAME_CHARACTER",
    "DBERR_ADMIN_NAME_LENGTH",
    "DBERR_SERVER_EXCEPTION",
    "DBERR_USER_DOESNOT_BELONG",
    "DBERR_DB_DOESNOT_BELONG",
    "DBERR_OPENING_COMPOUND_FILE",
    "DBERR_INVALID_TIMEPERIOD",
    "DBERR_INVALID_UNICODE_CH",
    "DBERR_INVALID_MBCS_CH",
    "DBERR_QFS_IO",
    "DBERR_SQL_EQUAL_SIGN_EXPECTED",
    "DBERR_SQL_WHERE_CLAUSE_EXPECTED",
    "DBERR_SQL_QUOTED_VALUE_EXPECTED",
    "DBERR_SQL_UPDATE_SYNTAX",
    "DBERR_SQL_SELECT_COLUMNS",
    "DBERR_SQL_MISSING_FROM",
    "DBERR_SQL_NO_TABLE_SPEC",
    "DBERR_SQL_SYNTAX_ERROR",
    "DBERR_SQL_UNSUPPORTED_SYNTAX",
    "DBERR_INVALID_SYNTAX",
    "DBERR_BAD_DRIVER_SIGNATURE",
    "DBERR_NO_SPACE_TO_MIGRATE",
    "DBERR_BAD_DB_SIGNATURE",
    "DBERR_SQL_OPEN_PAREN_EXPECTED",
    "DBERR_SQL_NON_AGGREGATE_FN",
    "DBERR_SQL_INVALID_AGGREGATE_FN",
    "DBERR_SQL_AGGR_FN_NOT_ALLOWED",
    "DBERR_SQL_INVALID_COLUMN",
    "DBERR_SQL_AMBIGUOUS_COLUMN",
    "DBERR_SQL_NO_JOIN_COLUMNS",
    "DBERR_INVALID_LOCK_MODE",
    "DBERR_SQL_INVALID_GROUP_COLUMN",
    "DBERR_SQL_COUNT_AS",
    "DBERR_RESULTS_IN_USE",
    "DBERR_SQL_MULTIPLE_DISTINCT_AGGFN",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};
// The name table must stay the same length as the message table, because both are read with the
// same index. Index 20, for example, gives DBERR_DOS_TIMEOUT here and the text "Semaphore
// timed-out" there, both for code 1020. A code without a public name therefore keeps an empty
// placeholder; deleting it would shift every later name down by one code.
static_assert(sizeof kNames / sizeof kNames[0] == 350);

// Common ending for the RetrieveString paths that produce text locally. The result argument is
// what the caller wants reported once text has been written, and it passes through unchanged.
// Capacity counts char16_t units including the terminator and must be at least 1; RetrieveString
// guarantees this by refusing anything below 2 before it gets here.
std::int32_t copyText(std::u16string_view text, char16_t *buffer, std::int32_t capacity, std::int32_t result)
{
    // A null buffer turns the call into a length query. The answer is the number of char16_t units
    // without the terminator, so a caller must allocate one more: "Successful completion" gives 21
    // and needs a capacity of 22 to fit whole. The result argument is dropped on this path, so
    // even an unrecognised code yields a length and not an error.
    if (!buffer)
        return static_cast<std::int32_t>(text.size());
    // One unit is held back for the terminator. With "Unknown" (7 units) and a capacity of 5, n is
    // 4 and the buffer ends up holding "Unkn" plus the terminator. Truncation is silent, since the
    // return value is the same as for a full copy. The subtraction is unsigned, so a capacity of 0
    // would wrap to a huge limit; this is why the lower bound must be checked beforehand.
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
    // string_view::copy writes just the characters and adds no terminator, so the store that
    // follows is required.
    text.copy(buffer, n);
    // n is at most capacity - 1, so this index stays within the buffer even when the text was cut.
    buffer[n] = 0;
    return result;
}

} // namespace

// Returns a pointer to a string literal, which lives for the whole program and must not be freed
// or modified. Null means the code lies outside 1000 to 1349 and is not 0, so callers have to test
// before using the result. Unlike RetrieveString, it accepts 1000 itself, giving "Error base", and
// it does not consult protocol libraries.
const char16_t *resultCodeMessage(std::int32_t code)
{
    // Must come before the range test, which would otherwise reject 0 and return null for success.
    if (code == 0)
        return kSuccess;
    // Both ends matter. A code of 999 would index slot -1 and 1350 would index slot 350, one past
    // the last entry. Testing the code before subtracting also keeps the arithmetic free of
    // overflow for very negative values.
    if (code < 1000 || code > 1349)
        return nullptr;
    // The subtraction yields 0 to 349 at this point. Code 1092, for instance, reads slot 92, "The
    // requested index key was not found".
    return kMessages[code - 1000];
}

// Counterpart of resultCodeMessage for the symbolic identifier, returned as narrow characters
// where the messages are UTF-16. The pointer refers to static storage and must not be freed. Null
// covers two cases, a code outside the table and a code inside it that has no public name, so a
// null here does not imply that resultCodeMessage also returns null.
const char *resultCodeName(std::int32_t code)
{
    // Success has no slot in the name table either, so its name is supplied as a literal.
    if (code == 0)
        return "DBSUCCESS";
    // The order of the conditions is essential: the two range tests short-circuit the expression,
    // so the table is read only when the index is valid. The last condition looks at the first
    // character of the entry and turns an empty placeholder into null, which spares callers a
    // separate check for an empty name.
    if (code < 1000 || code > 1349 || !*kNames[code - 1000])
        return nullptr;
    // Uses the same offset as the message table, so code 1004 gives slot 4, DBERR_CANT_LOCK_DB.
    return kNames[code - 1000];
}

// Writes the text for a code into the caller's buffer and returns a status, or returns the text
// length when the buffer is null and the text comes from this module. The code is routed by value:
// 0 and 1001 to 1349 are answered from the local strings, high codes go to a protocol library if
// one can be asked, and the rest get "Unknown". The return value thus has three possible meanings:
// a result code, a length, or whatever the library's procedure returned.
std::int32_t RetrieveString(std::int32_t code, char16_t *buffer, std::int32_t capacity)
{
    // Runs before anything else, so it applies to negative capacities and also to length queries:
    // a caller passing a null buffer must still give a capacity of 2 or more to learn the length.
    // It also establishes the lower bound that copyText relies on when it subtracts 1. The buffer
    // is left untouched on this path, so it may hold no terminated string.
    if (capacity < 2)
        return DBERR_INSUFFICIENT_SPACE;
    // Zero has to be handled here. Further down its index would be -1000, which passes both routes
    // and would end as "Unknown" with DBERR_INVALID_ERRORID.
    if (code == 0)
        return copyText(kSuccess, buffer, capacity, DBSUCCESS);
    // 64-bit arithmetic: any 32-bit code is a valid argument.
    std::int64_t index = static_cast<std::int64_t>(code) - (code > 10000 ? 11000 : 1000);
    // The index only selects the route; the table is read with code - 1000 further down. Up to
    // 10000 the base is 1000, so 1351 gives 351 and goes to a library, while 1350 gives 350 and
    // does not. Above 10000 the base is 11000, so 10001 gives -999 and 11350 gives 350, both
    // staying out of this branch, and 11351 gives 351 and enters it. The codes 10001 to 11350
    // therefore fall through to the last return.
    if (index > 350) {
        std::int32_t answer = 0;
        // The callback returns true once a library has been asked, and the code after it treats
        // the overall result as that same yes or no. The answer travels separately through the
        // captured variable because any value, 0 included, may be a legitimate reply. Capturing by
        // reference is what lets the answer, the buffer and the capacity be shared with the
        // callback.
        bool asked = forEachRegisteredInstance([&](EngineInstance &inst) {
            for (ProtocolSlot &p : inst.protocols) {
                // A slot is used only if it has both a library and a message procedure. Slots
                // lacking either are passed over, and the search goes on with the next slot of the
                // same instance.
                if (p.library && p.messageProc) {
                    // Only the low 16 bits of the code are handed over, so 11351 arrives unchanged
                    // while 70000 arrives as 4464. Buffer and capacity are passed exactly as
                    // received. The buffer can therefore be null here, and the procedure, not
                    // copyText, decides how to treat that, how to truncate and what to return.
                    answer = p.messageProc(code & 0xFFFF, buffer, capacity);
                    // The first usable slot settles the matter for this instance, whatever its
                    // procedure returned. A reply that signals failure does not cause another slot
                    // to be tried.
                    return true;
                }
            }
            // Reports that no slot of this instance was usable, so nothing has been written to the
            // buffer or to the answer on its behalf.
            return false;
        });
        // The library's return value goes back to the caller untranslated. Testing the flag rather
        // than the answer keeps a reply of 0 from being mistaken for no reply, which would
        // overwrite the library's text with "Unknown".
        if (asked)
            return answer;
        // With no library to ask, a high code still counts as success: the caller gets "Unknown"
        // and DBSUCCESS. This differs from the final return, which gives the same text with an
        // error, so code 5000 and code 500 produce equal strings but different results.
        return copyText(kUnknown, buffer, capacity, DBSUCCESS);
    }
    // The lower bound is strict, so code 1000 is not answered from the table here, although
    // resultCodeMessage does return its text. The upper bound is needed as well, because 1350 and
    // the range 10001 to 11350 also reach this line and would read past the last slot.
    if (code > 1000 && code < 1350)
        return copyText(kMessages[code - 1000], buffer, capacity, DBSUCCESS);
    // Reached by negative codes, 1 to 1000, 1350, and 10001 to 11350. The buffer is still filled
    // with a terminated string, so a caller that ignores the error has something to display. With
    // a null buffer the return is 7, the length of "Unknown", and the error code is not seen.
    return copyText(kUnknown, buffer, capacity, DBERR_INVALID_ERRORID);
}

// Translates an errno value into a result code whose text and name the lookups above can supply.
// The value is passed as an argument and the global errno is not read, so a caller should save
// errno right after the failing call, before another library call can change it. It has no success
// result: 0 falls into the default and comes back as DBERR_CRT_IO, so it is meant to be called
// only after a failure.
std::int32_t MapErrnoToDbError(int error)
{
    // The cases use the symbolic names from cerrno because the numbers behind them belong to the
    // platform and may differ between systems.
    switch (error) {
    // A missing file or path component surfaces to the user as "Invalid file or directory name".
    case ENOENT: return DBERR_CRT_ENOENT;
    case EBADF: return DBERR_CRT_EBADF;
    // The one mapped case that does not use a DBERR_CRT_ code. Memory exhaustion reported by the
    // runtime shares the general allocation error, so callers can test for a single code whatever
    // the source.
    case ENOMEM: return DBERR_MEMORY_ALLOC;
    // The message paired with this code speaks of opening a read-only file for writing, while
    // EACCES covers refused permissions in general. The text shown may thus be narrower than the
    // actual cause.
    case EACCES: return DBERR_CRT_EACCES;
    // EMFILE is the limit on open files of the process. The system-wide limit, ENFILE, has no case
    // of its own and becomes the general I/O error.
    case EMFILE: return DBERR_CRT_EMFILE;
    case ENOSPC: return DBERR_CRT_ENOSPC;
    // Every other value, such as EIO or EINTR, collapses into "Unknown runtime IO error". The
    // original number is lost at this point, so a caller that wants it for diagnosis must record
    // it before calling.
    default: return DBERR_CRT_IO;
    }
}

} // namespace karstx
