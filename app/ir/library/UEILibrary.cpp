/*
 * Builds nested lists of components, brands and functions from an XML text and turns the current
 * choices into a five-byte command. The CUEIXmlData constructor reads the file and passes the
 * bytes to Parse, whose helpers walk the document and fill the lists. A caller then chooses a
 * brand, that brand's code and a function on a component before asking for CurrentCommand. Lookups
 * that miss, duplicate keys and load failures are logged and show up as a null pointer or false,
 * not as exceptions raised here.
 */
#include "app/ir/library/UEILibrary.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include "app/foundation/MErrorHandler.h"

namespace orvo::ir {

namespace {

// The collection errors of the program's lists, and the overflow of a
// number too large for its byte.
constexpr std::int32_t kDuplicateKey = 457;
constexpr std::int32_t kNoSuchKey = 5;
constexpr std::int32_t kOverflow = 6;
const QString kNoSuchKeyText = QStringLiteral("Invalid procedure call or argument");

void logAt(const char *module, const char *procedure, std::int32_t number, const QString &description)
{
    const QString m = QString::fromLatin1(module);
    MErrorHandler::LogError(m, m + QLatin1Char('.') + QString::fromLatin1(procedure), number, description, 0);
}

// A decimal integer in the range, blanks around it allowed.
template <typename N>
bool toNumber(const QString &text, N low, N high, N &out)
{
    // The text is parsed as 64 bits and tested before it is narrowed, so "300" for a byte is
    // refused rather than wrapped to 44. On failure out is untouched, and the caller's default
    // stands.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok || v < low || v > high)
        return false;
    out = static_cast<N>(v);
    return true;
}

// The cast to unsigned shows the 16-bit pattern: 291 gives "123" and -1 gives "FFFF".
QString codeKey(std::int16_t code)
{
    return QString::number(static_cast<std::uint16_t>(code), 16).toUpper();
}

} // namespace

// A linear search whose result indexes both m_keys and m_items, so the two vectors must grow and
// shrink together. Gives -1 for a key not held.
template <typename T>
qsizetype UEIKeyedList<T>::find(const QString &key) const
{
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i].compare(key, Qt::CaseInsensitive) == 0)
            return static_cast<qsizetype>(i);
    return -1;
}

template <typename T>
bool UEIKeyedList<T>::Add(std::shared_ptr<T> item, const QString &key)
{
    if (!item)
        return false;
    if (find(key) >= 0) {
        logAt(m_module, "Add", kDuplicateKey, QStringLiteral("This key is already associated with an element of this collection"));
        return false;
    }
    // The key is stored apart from the item, so renaming the item later does not change the key it
    // is found under.
    m_keys.push_back(key);
    m_items.push_back(std::move(item));
    return true;
}

template <typename T>
void UEIKeyedList<T>::Remove(const QString &key)
{
    const qsizetype at = find(key);
    if (at < 0) {
        logAt(m_module, "Remove", kNoSuchKey, kNoSuchKeyText);
        return;
    }
    m_keys.erase(m_keys.begin() + at);
    m_items.erase(m_items.begin() + at);
}

template <typename T>
std::shared_ptr<T> UEIKeyedList<T>::Item(const QString &key) const
{
    const qsizetype at = find(key);
    if (at < 0) {
        logAt(m_module, "Item", kNoSuchKey, kNoSuchKeyText);
        return nullptr;
    }
    return m_items[static_cast<std::size_t>(at)];
}

// The template's member bodies live in this source file, so other sources can link only to the
// instantiations listed here. A list of a further item type needs its own line.
template class UEIKeyedList<CUEIFunction>;
template class UEIKeyedList<CUEIBrand>;
template class UEIKeyedList<CUEIComponent>;

// ---- Brand

bool CUEIBrand::AddCode(std::int16_t code)
{
    if (std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end()) {
        logAt("OrvoTovrin.CUEIBrand", "AddCode", kDuplicateKey,
              QStringLiteral("This key is already associated with an element of this collection"));
        return false;
    }
    m_codes.push_back(code);
    return true;
}

void CUEIBrand::RemoveCode(std::int16_t code)
{
    // An unknown code is passed over without a log entry, and the current code stays as it was
    // even if it is the one removed.
    const auto it = std::find(m_codes.begin(), m_codes.end(), code);
    if (it != m_codes.end())
        m_codes.erase(it);
}

void CUEIBrand::SetCurrentCode(std::int16_t code)
{
    // The value is stored before the check, so the check decides only whether a miss is logged.
    m_current = code;
    if (std::find(m_codes.begin(), m_codes.end(), code) == m_codes.end())
        logAt("OrvoTovrin.CUEIBrand", "CurrentCode", kNoSuchKey,
              kNoSuchKeyText + QStringLiteral(" (") + codeKey(code) + QLatin1Char(')'));
}

// ---- Component

CUEIComponent::CUEIComponent()
    : m_brands(std::make_shared<CUEIBrandList>()), m_functions(std::make_shared<CUEIFunctionList>())
{
}

void CUEIComponent::SetCurrentBrand(const QString &name)
{
    // A miss gives a null pointer, after which CurrentCommand returns an empty record.
    m_currentBrand = m_brands ? m_brands->Item(name) : nullptr;
}

void CUEIComponent::SetCurrentFunction(const QString &name)
{
    m_currentFunction = m_functions ? m_functions->Item(name) : nullptr;
}

model::OrvoCommandData CUEIComponent::CurrentCommand() const
{
    model::OrvoCommandData record;
    if (!m_currentBrand || !m_currentFunction)
        return record;
    // The low 12 bits come from the setup code and the bits above from the component type. Code
    // 291 (0x123) with type 2 gives 8192 + 291 = 8483 (0x2123), so the bytes are 7, 1, 0x21, 0x23
    // and the function. A brand with no code chosen still holds -1, which the mask turns into
    // 4095.
    const std::int32_t value = (m_currentBrand->CurrentCode() & 0x0FFF) + m_nCode * 4096;
    const std::uint8_t function = m_currentFunction->UEIFunction();
    std::uint8_t high = 0;
    // Types 0 to 15 fit; type 16 gives at least 65536, and 65536 / 256 = 256 is over a byte. The
    // sign is tested separately because -1 / 256 is 0 in integer division. On overflow the high
    // byte stays 0 and the record is still filled in.
    if (value >= 0 && value / 256 <= 255)
        high = static_cast<std::uint8_t>(value / 256);
    else
        logAt("OrvoTovrin.CUEIComponent", "CurrentCommand", kOverflow, QStringLiteral("Overflow"));
    record.Name = m_currentFunction->Name();
    record.Brand = m_currentBrand->Name();
    record.Component = m_name;
    record.CodeBytes = {7, 1, high, static_cast<std::uint8_t>(value & 255), function};
    record.CodeLen = 5;
    record.CommandType = 14;
    switch (function) {
    case 4:
    case 5:
    case 6:
    case 7:
    case 27:
    case 28:
        record.Parameter = 1;
        break;
    default:
        record.Parameter = 0;
        break;
    }
    return record;
}

void CUEIComponentList::SetCurrentComponent(const QString &name) { m_current = Item(name); }

// ---- Loader

namespace {

std::shared_ptr<CUEIBrandList> m_GetBrands(const QDomElement &component)
{
    auto list = std::make_shared<CUEIBrandList>();
    // elementsByTagName finds descendants at any depth, not just direct children.
    const QDomNodeList brands = component.elementsByTagName(QStringLiteral("Brand"));
    for (int i = 0; i < brands.count(); ++i) {
        const QDomElement e = brands.at(i).toElement();
        auto brand = std::make_shared<CUEIBrand>();
        if (e.hasAttribute(QStringLiteral("Name")))
            brand->SetName(e.attribute(QStringLiteral("Name")));
        const QDomNodeList codes = e.elementsByTagName(QStringLiteral("Code"));
        for (int c = 0; c < codes.count(); ++c) {
            std::int16_t code = 0;
            // Text that is no number from -32768 to 32767 is skipped without a log entry; a
            // repeated code is refused and logged by AddCode.
            if (toNumber<std::int16_t>(codes.at(c).toElement().text(), -32768, 32767, code))
                brand->AddCode(code);
        }
        // Added only once the name is set, because the list takes its key from the name at this
        // moment. A second brand whose name differs only in case is dropped with its codes.
        list->Add(brand);
    }
    return list;
}

std::shared_ptr<CUEIFunctionList> m_GetFunctions(const QDomElement &component)
{
    auto list = std::make_shared<CUEIFunctionList>();
    const QDomNodeList functions = component.elementsByTagName(QStringLiteral("Function"));
    for (int i = 0; i < functions.count(); ++i) {
        const QDomElement e = functions.at(i).toElement();
        auto function = std::make_shared<CUEIFunction>();
        if (e.hasAttribute(QStringLiteral("Name")))
            function->SetName(e.attribute(QStringLiteral("Name")));
        // A missing or unusable Code leaves the function in the list with code 0.
        std::uint8_t code = 0;
        if (e.hasAttribute(QStringLiteral("Code")) &&
            toNumber<std::uint8_t>(e.attribute(QStringLiteral("Code")), 0, 255, code))
            function->SetUEIFunction(code);
        list->Add(function);
    }
    return list;
}

std::shared_ptr<CUEIComponentList> m_GetComponents(const QDomDocument &doc)
{
    auto list = std::make_shared<CUEIComponentList>();
    const QDomNodeList components = doc.elementsByTagName(QStringLiteral("Component"));
    for (int i = 0; i < components.count(); ++i) {
        const QDomElement e = components.at(i).toElement();
        auto component = std::make_shared<CUEIComponent>();
        component->SetName(e.attribute(QStringLiteral("Name")));
        // A missing or unusable NCode leaves the component type at 0.
        std::int16_t n = 0;
        if (toNumber<std::int16_t>(e.attribute(QStringLiteral("NCode")), -32768, 32767, n))
            component->SetNCode(n);
        component->SetACode(e.attribute(QStringLiteral("ACode")));
        component->SetBrandList(m_GetBrands(e));
        component->SetFunctionList(m_GetFunctions(e));
        list->Add(component);
    }
    return list;
}

} // namespace

// Sets error and reason on both paths, so old values never linger. A well-formed text without
// components gives an empty list, not a null one.
std::shared_ptr<CUEIComponentList> CUEIXmlData::Parse(const QByteArray &xml, std::int32_t &error, QString &reason)
{
    QDomDocument doc;
    QString message;
    int line = 0, column = 0;
    if (!doc.setContent(xml, &message, &line, &column)) {
        error = kParseError;
        reason = QStringLiteral("Line %1, column %2: %3").arg(line).arg(column).arg(message);
        return nullptr;
    }
    error = 0;
    reason.clear();
    return m_GetComponents(doc);
}

CUEIXmlData::CUEIXmlData(const QString &path)
{
    std::int32_t error = 0;
    QString reason;
    QFile f(path);
    // The kind and size of the file are looked at before it is opened, since opening a pipe could
    // already block. A missing file passes this test and fails at open.
    const QFileInfo info(path);
    if (info.exists() && (!info.isFile() || info.size() > kMaxLibraryBytes)) {
        // Neither a pipe that would never end nor a file too large to hold.
        error = kFileNotFound;
        reason = (info.isFile() ? QStringLiteral("The file is too large to be an IR library: ")
                                : QStringLiteral("Not a regular file: ")) +
                 path;
    } else if (!f.open(QIODevice::ReadOnly)) {
        error = kFileNotFound;
        reason = QStringLiteral("The system cannot locate the object specified: ") + path;
    } else {
        // The limit on read holds even if the file has grown since its size was checked.
        m_list = Parse(f.read(kMaxLibraryBytes), error, reason);
    }
    // The one place where load failures are logged, whether from the file or from Parse; m_list is
    // then still null.
    if (error != 0)
        MErrorHandler::LogError(QStringLiteral("CUEIXmlData"), QStringLiteral("Class_Initialize (XML Parse Error)"),
                                error, reason, 0);
}

} // namespace orvo::ir
