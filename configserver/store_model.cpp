// Reads a store file into the immutable model of store_model.h. The reader is strict about what it
// models (types of values, references, nesting) and ignores elements it does not know, so files that
// carry more than this server serves still load.
#include "configserver/store_model.h"
#include "configserver/server_errors.h"
#include "base/hresult.h"
#include "base/resource.h"
#include <msxml2.h>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>

// mingw's msxml2.h declares these interfaces without their __uuidof binding.
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMNode, 0x2933bf80, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)

namespace zk::cfg {

namespace {

using NodeList = std::vector<ComPtr<IXMLDOMNode>>;

wchar_t LowerAscii(wchar_t c) noexcept { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

std::wstring Str(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Walks the DOM and builds the model; the first problem ends the walk with its description.
class Reader {
public:
    HRESULT Read(IXMLDOMDocument* doc, std::shared_ptr<const Store>& out, std::wstring& error)
    {
        ComPtr<IXMLDOMElement> rootElement;
        HRESULT hr = doc->get_documentElement(rootElement.put());
        if (FAILED(hr) || !rootElement) return Fail(error, L"the file has no root element");
        ComPtr<IXMLDOMNode> root;
        RETURN_IF_FAILED(rootElement.query_to(root.put()));
        if (BaseName(root.get()) != L"IviConfigStore")
            return Fail(error, L"the root element is not IviConfigStore");

        auto store = std::make_shared<Store>();
        path_ = L"IviConfigStore";
        // Sessions refer to modules and assets, logical names to sessions: read the targets first,
        // whatever the order of the sections in the file.
        for (const wchar_t* section : {L"SoftwareModules", L"HardwareAssets", L"DriverSessions", L"LogicalNames"}) {
            for (auto& list : Children(root.get(), section)) {
                if (!ReadSection(section, list.get(), *store)) return Fail(error, message_.c_str());
            }
        }
        out = std::move(store);
        return S_OK;
    }

private:
    static HRESULT Fail(std::wstring& error, const wchar_t* text)
    {
        error = text;
        return kErrInvalidStore;
    }

    bool Problem(const std::wstring& text)
    {
        message_ = path_ + L": " + text;
        return false;
    }

    static std::wstring BaseName(IXMLDOMNode* node)
    {
        UniqueBstr name;
        if (FAILED(node->get_baseName(name.put()))) return {};
        return Str(name.get());
    }

    // Element children, all of them or those of one name.
    static NodeList Children(IXMLDOMNode* node, const wchar_t* name = nullptr)
    {
        NodeList result;
        ComPtr<IXMLDOMNodeList> list;
        long count = 0;
        if (FAILED(node->get_childNodes(list.put())) || !list || FAILED(list->get_length(&count))) return result;
        for (long i = 0; i < count; ++i) {
            ComPtr<IXMLDOMNode> child;
            DOMNodeType type;
            if (FAILED(list->get_item(i, child.put())) || !child || FAILED(child->get_nodeType(&type))) continue;
            if (type != NODE_ELEMENT) continue;
            if (name && BaseName(child.get()) != name) continue;
            result.push_back(std::move(child));
        }
        return result;
    }

    // The text of the first child element of that name; false when there is none.
    static bool Text(IXMLDOMNode* node, const wchar_t* name, std::wstring& out)
    {
        NodeList found = Children(node, name);
        if (found.empty()) return false;
        UniqueBstr text;
        if (FAILED(found.front()->get_text(text.put()))) return false;
        out = Str(text.get());
        return true;
    }

    bool Required(IXMLDOMNode* node, const wchar_t* name, std::wstring& out)
    {
        if (!Text(node, name, out)) return Problem(std::wstring(L"missing ") + name);
        if (out.empty()) return Problem(std::wstring(L"empty ") + name);
        return true;
    }

    bool Bool(IXMLDOMNode* node, const wchar_t* name, bool& out)
    {
        std::wstring text;
        if (!Text(node, name, text)) return true;  // absent: the default stays
        if (NamesEqual(text, L"true") || text == L"1") { out = true; return true; }
        if (NamesEqual(text, L"false") || text == L"0") { out = false; return true; }
        return Problem(std::wstring(name) + L" is not a boolean: '" + text + L"'");
    }

    // Numbers are ASCII; anything else cannot parse, so the narrowing below loses nothing it needs.
    static bool Narrow(const std::wstring& text, std::string& out)
    {
        out.clear();
        for (wchar_t c : text) {
            if (c > 0x7E || c < 0x20) return false;
            out += static_cast<char>(c);
        }
        return !out.empty();
    }

    // The whole text as one number: an optional sign, then what from_chars takes (no locale);
    // reals must be finite. On failure out keeps its value.
    template <typename T>
    static bool Number(const std::wstring& text, T& out)
    {
        std::string narrow;
        if (!Narrow(text, narrow)) return false;
        const char* first = narrow.data();
        const char* last = first + narrow.size();
        if (*first == '+') {
            ++first;
            if (first != last && *first == '-') return false;  // from_chars would take "+-5" for -5
        }
        T value{};
        auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last) return false;
        if constexpr (std::is_floating_point_v<T>) {
            if (!std::isfinite(value)) return false;
        }
        out = value;
        return true;
    }

    bool Int(IXMLDOMNode* node, const wchar_t* name, int32_t& out, bool required)
    {
        std::wstring text;
        if (!Text(node, name, text)) return required ? Problem(std::wstring(L"missing ") + name) : true;
        if (Number(text, out)) return true;
        return Problem(std::wstring(name) + L" is not a 32-bit integer: '" + text + L"'");
    }

    bool Real(IXMLDOMNode* node, const wchar_t* name, double& out)
    {
        std::wstring text;
        if (!Text(node, name, text)) return Problem(std::wstring(L"missing ") + name);
        if (Number(text, out)) return true;
        return Problem(std::wstring(name) + L" is not a finite real number: '" + text + L"'");
    }

    // path_ names the element being read, so a problem says where it is.
    class PathScope {
    public:
        PathScope(std::wstring& path, const std::wstring& step) : path_(path), saved_(path.size()) { path_ += L"/" + step; }
        ~PathScope() { path_.resize(saved_); }
    private:
        std::wstring& path_;
        size_t saved_;
    };

    bool ReadData(IXMLDOMNode* list, DataList& out, int depth)
    {
        if (depth > kMaxDataDepth) return Problem(L"data components nested too deep");
        NodeList items = Children(list);
        for (size_t i = 0; i < items.size(); ++i) {
            IXMLDOMNode* node = items[i].get();
            std::wstring element = BaseName(node);
            PathScope scope(path_, element + L"[" + std::to_wstring(i + 1) + L"]");
            static constexpr struct { const wchar_t* element; DataKind kind; } kKinds[] = {
                {.element = L"IviStructure", .kind = DataKind::Structure},
                {.element = L"IviBoolean", .kind = DataKind::Boolean},
                {.element = L"IviInteger", .kind = DataKind::Integer},
                {.element = L"IviReal", .kind = DataKind::Real},
                {.element = L"IviString", .kind = DataKind::String},
                {.element = L"IviAPIReference", .kind = DataKind::ApiReference},
            };
            const auto* row = std::find_if(std::begin(kKinds), std::end(kKinds),
                                           [&](const auto& r) { return element == r.element; });
            if (row == std::end(kKinds)) return Problem(L"unknown data component type");
            auto component = std::make_shared<DataComponent>();
            component->kind = row->kind;
            if (!Required(node, L"Name", component->name)) return false;
            Text(node, L"Description", component->description);
            Text(node, L"UsedInSession", component->usedInSession);
            if (!Bool(node, L"ReadOnly", component->readOnly)) return false;
            switch (row->kind) {
            case DataKind::Structure:
                for (auto& sub : Children(node, L"DataComponents")) {
                    if (!ReadData(sub.get(), component->children, depth + 1)) return false;
                }
                break;
            case DataKind::Boolean:
                if (!Children(node, L"Value").size()) return Problem(L"missing Value");
                if (!Bool(node, L"Value", component->boolValue)) return false;
                break;
            case DataKind::Integer:
                if (!Int(node, L"Value", component->intValue, true)) return false;
                Text(node, L"Units", component->units);
                break;
            case DataKind::Real:
                if (!Real(node, L"Value", component->realValue)) return false;
                Text(node, L"Units", component->units);
                break;
            case DataKind::String:
            case DataKind::ApiReference:
                Text(node, L"Value", component->stringValue);
                break;
            }
            out.push_back(std::move(component));
        }
        return true;
    }

    bool ReadDataOf(IXMLDOMNode* node, DataList& out)
    {
        for (auto& list : Children(node, L"DataComponents")) {
            if (!ReadData(list.get(), out, 1)) return false;
        }
        return true;
    }

    template <typename T>
    bool Unique(const std::vector<std::shared_ptr<const T>>& items, const std::wstring& name)
    {
        for (const auto& item : items) {
            if (NamesEqual(item->name, name)) return Problem(L"duplicate name '" + name + L"'");
        }
        return true;
    }

    template <typename T>
    bool Reference(IXMLDOMNode* node, const wchar_t* element, const std::vector<std::shared_ptr<const T>>& items,
                   std::shared_ptr<const T>& out)
    {
        std::wstring name;
        if (!Text(node, element, name) || name.empty()) return true;  // the session names none
        for (const auto& item : items) {
            if (NamesEqual(item->name, name)) { out = item; return true; }
        }
        return Problem(std::wstring(element) + L" '" + name + L"' does not exist");
    }

    bool ReadModule(IXMLDOMNode* node, Store& store)
    {
        auto module = std::make_shared<SoftwareModule>();
        if (!Required(node, L"Name", module->name) || !Unique(store.softwareModules, module->name)) return false;
        Text(node, L"Description", module->description);
        Text(node, L"Prefix", module->prefix);
        Text(node, L"ProgID", module->progId);
        for (auto& list : Children(node, L"PhysicalNames")) {
            NodeList names = Children(list.get(), L"IviPhysicalName");
            for (size_t i = 0; i < names.size(); ++i) {
                PathScope scope(path_, L"IviPhysicalName[" + std::to_wstring(i + 1) + L"]");
                PhysicalName name;
                if (!Required(names[i].get(), L"Name", name.name)) return false;
                Text(names[i].get(), L"RCName", name.rcName);
                module->physicalNames.push_back(std::move(name));
            }
        }
        if (!ReadDataOf(node, module->data)) return false;
        store.softwareModules.push_back(std::move(module));
        return true;
    }

    bool ReadAsset(IXMLDOMNode* node, Store& store)
    {
        auto asset = std::make_shared<HardwareAsset>();
        if (!Required(node, L"Name", asset->name) || !Unique(store.hardwareAssets, asset->name)) return false;
        Text(node, L"Description", asset->description);
        Text(node, L"IOResourceDescriptor", asset->ioResourceDescriptor);
        if (!ReadDataOf(node, asset->data)) return false;
        store.hardwareAssets.push_back(std::move(asset));
        return true;
    }

    bool ReadVirtualNames(IXMLDOMNode* node, DriverSession& session)
    {
        for (auto& list : Children(node, L"VirtualNames")) {
            NodeList names = Children(list.get(), L"IviVirtualName");
            for (size_t i = 0; i < names.size(); ++i) {
                PathScope scope(path_, L"IviVirtualName[" + std::to_wstring(i + 1) + L"]");
                VirtualName name;
                if (!Required(names[i].get(), L"Name", name.name)) return false;
                Text(names[i].get(), L"MapTo", name.mapTo);
                for (auto& ranges : Children(names[i].get(), L"VirtualRanges")) {
                    NodeList items = Children(ranges.get(), L"IviVirtualRange");
                    for (size_t k = 0; k < items.size(); ++k) {
                        PathScope rangeScope(path_, L"IviVirtualRange[" + std::to_wstring(k + 1) + L"]");
                        // The numbers are served as written; the client judges whether a range makes sense.
                        VirtualRange range;
                        Text(items[k].get(), L"Name", range.name);
                        if (!Int(items[k].get(), L"Min", range.min, true) || !Int(items[k].get(), L"Max", range.max, true) ||
                            !Int(items[k].get(), L"StartingPhysicalIndex", range.startingPhysicalIndex, false))
                            return false;
                        name.ranges.push_back(std::move(range));
                    }
                }
                session.virtualNames.push_back(std::move(name));
            }
        }
        return true;
    }

    bool ReadSession(IXMLDOMNode* node, Store& store)
    {
        auto session = std::make_shared<DriverSession>();
        if (!Required(node, L"Name", session->name) || !Unique(store.driverSessions, session->name)) return false;
        Text(node, L"Description", session->description);
        Text(node, L"DriverSetup", session->driverSetup);
        if (!Reference(node, L"SoftwareModule", store.softwareModules, session->softwareModule) ||
            !Reference(node, L"HardwareAsset", store.hardwareAssets, session->hardwareAsset) ||
            !Bool(node, L"Cache", session->cache) || !Bool(node, L"InterchangeCheck", session->interchangeCheck) ||
            !Bool(node, L"QueryInstrStatus", session->queryInstrStatus) || !Bool(node, L"RangeCheck", session->rangeCheck) ||
            !Bool(node, L"RecordCoercions", session->recordCoercions) || !Bool(node, L"Simulate", session->simulate) ||
            !ReadVirtualNames(node, *session) || !ReadDataOf(node, session->data))
            return false;
        store.driverSessions.push_back(std::move(session));
        return true;
    }

    bool ReadLogicalName(IXMLDOMNode* node, Store& store)
    {
        LogicalName name;
        if (!Required(node, L"Name", name.name)) return false;
        for (const auto& other : store.logicalNames) {
            if (NamesEqual(other.name, name.name)) return Problem(L"duplicate name '" + name.name + L"'");
        }
        std::wstring target;
        if (!Required(node, L"Session", target)) return false;
        for (const auto& session : store.driverSessions) {
            if (NamesEqual(session->name, target)) name.session = session;
        }
        if (!name.session) return Problem(L"Session '" + target + L"' does not exist");
        store.logicalNames.push_back(std::move(name));
        return true;
    }

    bool ReadSection(const wchar_t* section, IXMLDOMNode* list, Store& store)
    {
        static constexpr struct {
            const wchar_t* section;
            const wchar_t* element;
            bool (Reader::*read)(IXMLDOMNode*, Store&);
        } kSections[] = {
            {.section = L"SoftwareModules", .element = L"IviSoftwareModule", .read = &Reader::ReadModule},
            {.section = L"HardwareAssets", .element = L"IviHardwareAsset", .read = &Reader::ReadAsset},
            {.section = L"DriverSessions", .element = L"IviDriverSession", .read = &Reader::ReadSession},
            {.section = L"LogicalNames", .element = L"IviLogicalName", .read = &Reader::ReadLogicalName},
        };
        for (const auto& row : kSections) {
            if (std::wstring_view(row.section) != section) continue;
            NodeList items = Children(list, row.element);
            for (size_t i = 0; i < items.size(); ++i) {
                PathScope scope(path_, std::wstring(section) + L"/" + row.element + L"[" + std::to_wstring(i + 1) + L"]");
                if (!(this->*row.read)(items[i].get(), store)) return false;
            }
        }
        return true;
    }

    std::wstring path_;
    std::wstring message_;
};

// A DOM document that does not fetch DTDs or external entities: a store file must not make the
// server read other files or the network.
HRESULT CreateDocument(ComPtr<IXMLDOMDocument2>& out)
{
    CLSID clsid;
    HRESULT hr = E_FAIL;
    for (const wchar_t* progId : {L"Msxml2.DOMDocument.6.0", L"Msxml2.DOMDocument.3.0"}) {
        if (FAILED(CLSIDFromProgID(progId, &clsid))) continue;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IXMLDOMDocument2), out.put_void());
        if (SUCCEEDED(hr)) break;
    }
    RETURN_IF_FAILED(hr);
    RETURN_IF_FAILED(out->put_async(VARIANT_FALSE));
    RETURN_IF_FAILED(out->put_validateOnParse(VARIANT_FALSE));
    RETURN_IF_FAILED(out->put_resolveExternals(VARIANT_FALSE));
    UniqueVariant prohibit;
    V_VT(&prohibit) = VT_BOOL;
    V_BOOL(&prohibit) = VARIANT_TRUE;
    UniqueBstr name(SysAllocString(L"ProhibitDTD"));
    RETURN_IF_NULL_ALLOC(name.get());
    // Older parsers without the property do not know DTD processing options at all; resolveExternals
    // above already keeps them from fetching anything.
    (void)out->setProperty(name.get(), prohibit);
    return S_OK;
}

HRESULT ParseError(IXMLDOMDocument2* doc, std::wstring& error)
{
    ComPtr<IXMLDOMParseError> parseError;
    long line = 0;
    UniqueBstr reason;
    if (SUCCEEDED(doc->get_parseError(parseError.put())) && parseError) {
        (void)parseError->get_line(&line);
        (void)parseError->get_reason(reason.put());
    }
    std::wstring text = Str(reason.get());
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
    error = L"not well-formed XML (line " + std::to_wstring(line) + L"): " + text;
    return kErrInvalidStore;
}

} // namespace

bool NamesEqual(std::wstring_view a, std::wstring_view b) noexcept
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

std::shared_ptr<const DriverSession> Store::FindDriverSession(std::wstring_view name) const
{
    for (const auto& logical : logicalNames) {
        if (NamesEqual(logical.name, name)) return logical.session;
    }
    for (const auto& session : driverSessions) {
        if (NamesEqual(session->name, name)) return session;
    }
    return nullptr;
}

HRESULT ParseStoreText(std::wstring_view xml, std::shared_ptr<const Store>& out, std::wstring& error)
{
    ComPtr<IXMLDOMDocument2> doc;
    RETURN_IF_FAILED(CreateDocument(doc));
    UniqueBstr text(SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size())));
    RETURN_IF_NULL_ALLOC(text.get());
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (FAILED(doc->loadXML(text.get(), &ok)) || ok != VARIANT_TRUE) return ParseError(doc.get(), error);
    return Reader().Read(doc.get(), out, error);
}

HRESULT ParseStoreFile(const wchar_t* path, std::shared_ptr<const Store>& out, std::wstring& error)
{
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = L"cannot open the store file";
        return kErrCannotOpen;
    }
    ComPtr<IXMLDOMDocument2> doc;
    RETURN_IF_FAILED(CreateDocument(doc));
    UniqueVariant location;
    V_VT(&location) = VT_BSTR;
    V_BSTR(&location) = SysAllocString(path);
    RETURN_IF_NULL_ALLOC(V_BSTR(&location));
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (FAILED(doc->load(location, &ok)) || ok != VARIANT_TRUE) return ParseError(doc.get(), error);
    return Reader().Read(doc.get(), out, error);
}

} // namespace zk::cfg
