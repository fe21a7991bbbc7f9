#pragma once
// The IR code library: components (kinds of device), their brands with the
// brands' setup codes, and the functions each kind of component offers, as
// read from the XML file "IRLibrary.xml" of the palettes folder. A command
// taken from it carries no waveform: five bytes naming the component type,
// the setup code and the function, placed as command type 14.
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/model/OrvoCommandData.h"

namespace orvo::ir {

// A list of items under keys compared without regard to case, in the order
// added; a key is held once. Refusals and misses are logged under the
// list's own texts (module, then module + "." + procedure).
template <typename T>
class UEIKeyedList {
public:
    explicit UEIKeyedList(const char *module) : m_module(module) {}
    // False (logged) when the key is already held.
    bool Add(std::shared_ptr<T> item, const QString &key);
    void Remove(const QString &key);
    // None (logged) for a key that is not held.
    std::shared_ptr<T> Item(const QString &key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(m_items.size()); }
    void Clear()
    {
        m_items.clear();
        m_keys.clear();
    }
    // In list order.
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    qsizetype find(const QString &key) const;

    const char *m_module;
    std::vector<QString> m_keys;
    std::vector<std::shared_ptr<T>> m_items;
};

class CUEIFunction {
public:
    std::uint8_t UEIFunction() const { return m_code; }
    void SetUEIFunction(std::uint8_t code) { m_code = code; }
    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

private:
    QString m_name;
    std::uint8_t m_code = 0;
};

class CUEIFunctionList : public UEIKeyedList<CUEIFunction> {
public:
    CUEIFunctionList() : UEIKeyedList("OrvoTovrin.CUEIFunctionList") {}
    bool Add(std::shared_ptr<CUEIFunction> f) { return UEIKeyedList::Add(f, f->Name()); }
};

class CUEIBrand {
public:
    // Keyed by the upper-case hexadecimal text of its 16-bit pattern; a code
    // held already is refused (logged).
    bool AddCode(std::int16_t code);
    void RemoveCode(std::int16_t code);
    std::int16_t CurrentCode() const { return m_current; }
    // Kept even when it is not one of the brand's codes (then logged).
    void SetCurrentCode(std::int16_t code);
    // The setup codes in file order.
    const std::vector<std::int16_t> &Codes() const { return m_codes; }
    void Clear() { m_codes.clear(); }
    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }

private:
    QString m_name;
    std::vector<std::int16_t> m_codes;
    std::int16_t m_current = -1;
};

class CUEIBrandList : public UEIKeyedList<CUEIBrand> {
public:
    CUEIBrandList() : UEIKeyedList("OrvoTovrin.CUEIBrandList") {}
    bool Add(std::shared_ptr<CUEIBrand> b) { return UEIKeyedList::Add(b, b->Name()); }
};

class CUEIComponent {
public:
    CUEIComponent();

    std::shared_ptr<CUEIFunctionList> FunctionList() const { return m_functions; }
    void SetFunctionList(std::shared_ptr<CUEIFunctionList> list) { m_functions = std::move(list); }
    QString ACode() const { return m_aCode; }
    void SetACode(const QString &code) { m_aCode = code; }
    // The component type number: the top four bits of the library code.
    std::int16_t NCode() const { return m_nCode; }
    void SetNCode(std::int16_t code) { m_nCode = code; }
    QString Name() const { return m_name; }
    void SetName(const QString &name) { m_name = name; }
    std::shared_ptr<CUEIBrandList> BrandList() const { return m_brands; }
    void SetBrandList(std::shared_ptr<CUEIBrandList> list) { m_brands = std::move(list); }
    std::shared_ptr<CUEIBrand> CurrentBrand() const { return m_currentBrand; }
    // A name not in the list makes the current one none.
    void SetCurrentBrand(const QString &name);
    std::shared_ptr<CUEIFunction> CurrentFunction() const { return m_currentFunction; }
    void SetCurrentFunction(const QString &name);
    // The library command of the current brand, its current setup code and
    // the current function; an empty record without a brand or function.
    model::OrvoCommandData CurrentCommand() const;

private:
    QString m_name;
    std::int16_t m_nCode = 0;
    QString m_aCode;
    std::shared_ptr<CUEIBrandList> m_brands;
    std::shared_ptr<CUEIFunctionList> m_functions;
    std::shared_ptr<CUEIBrand> m_currentBrand;
    std::shared_ptr<CUEIFunction> m_currentFunction;
};

class CUEIComponentList : public UEIKeyedList<CUEIComponent> {
public:
    CUEIComponentList() : UEIKeyedList("OrvoTovrin.CUEIComponentList") {}
    std::shared_ptr<CUEIComponent> CurrentComponent() const { return m_current; }
    void SetCurrentComponent(const QString &name);
    bool Add(std::shared_ptr<CUEIComponent> c) { return UEIKeyedList::Add(c, c->Name()); }

private:
    std::shared_ptr<CUEIComponent> m_current;
};

// The loader: creating it reads the file. A file that is missing or does
// not parse is logged and leaves no list.
class CUEIXmlData {
public:
    explicit CUEIXmlData(const QString &path);
    std::shared_ptr<CUEIComponentList> ComponentList() const { return m_list; }

    // The list of an XML text; none (with the error's number and reason)
    // when it does not parse.
    static std::shared_ptr<CUEIComponentList> Parse(const QByteArray &xml, std::int32_t &error, QString &reason);
    // Numbers of the failures.
    static constexpr std::int32_t kParseError = 1;
    static constexpr std::int32_t kFileNotFound = 53;
    // Far above any library; a larger file is not read.
    static constexpr qint64 kMaxLibraryBytes = 64LL * 1024 * 1024;

private:
    std::shared_ptr<CUEIComponentList> m_list;
};

// The application-wide library.
namespace MUEIObjectHandles {
// The palettes folder's "IRLibrary.xml".
QString UEIXMLFilename();
void InitObjects();
// The list, loaded again when the file has become newer; none when it
// could not be loaded.
std::shared_ptr<CUEIComponentList> UEIComponentList();
void FreeObjects();
// A file time as the library compares it: days since 30 December 1899,
// single precision.
float FileTimeValue(const QString &path, bool &found);
} // namespace MUEIObjectHandles

} // namespace orvo::ir
