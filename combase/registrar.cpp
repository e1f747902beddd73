#include "combase/registrar.h"
#include "base/hresult.h"
#include "base/resource.h"
#include <oleauto.h>
#include <memory>

// oleaut32 exports these, but mingw-w64's oleauto.h does not declare them.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* helpDir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid, SYSKIND kind);

namespace zk::com {
namespace {

enum class TokKind { Name, Open, Close, Equals, End };
struct Token {
    TokKind kind;
    std::wstring text;
    bool quoted = false;
};

class Lexer {
public:
    explicit Lexer(const std::wstring& s) : s_(s) {}

    HRESULT Next(Token& t)
    {
        while (pos_ < s_.size() && iswspace(s_[pos_])) ++pos_;
        t = Token{TokKind::End, {}};
        if (pos_ >= s_.size()) return S_OK;
        wchar_t c = s_[pos_];
        if (c == L'\'') {
            ++pos_;
            std::wstring text;
            for (;;) {
                if (pos_ >= s_.size()) return E_INVALIDARG;   // unterminated quote
                if (s_[pos_] == L'\'') {
                    if (pos_ + 1 < s_.size() && s_[pos_ + 1] == L'\'') {
                        text += L'\'';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                text += s_[pos_++];
            }
            t = Token{TokKind::Name, std::move(text), true};
            return S_OK;
        }
        size_t start = pos_;
        while (pos_ < s_.size() && !iswspace(s_[pos_]) && s_[pos_] != L'=' && s_[pos_] != L'\'') ++pos_;
        if (pos_ == start) {   // a lone '='
            ++pos_;
            t = Token{TokKind::Equals, L"="};
            return S_OK;
        }
        std::wstring word = s_.substr(start, pos_ - start);
        if (word == L"{") t = Token{TokKind::Open, word};
        else if (word == L"}") t = Token{TokKind::Close, word};
        else t = Token{TokKind::Name, std::move(word)};
        return S_OK;
    }

private:
    const std::wstring& s_;
    size_t pos_ = 0;
};

struct KeyNode {
    enum Flag { Plain, NoRemove, ForceRemove } flag = Plain;
    std::wstring name;
    bool hasDefault = false;
    std::wstring defaultValue;
    std::vector<std::pair<std::wstring, std::wstring>> values;   // val name = s 'value'
    std::vector<KeyNode> children;
};

class Parser {
public:
    explicit Parser(const std::wstring& s) : lex_(s) {}

    HRESULT ParseRoots(std::vector<KeyNode>& roots)
    {
        RETURN_IF_FAILED(Advance());
        while (tok_.kind != TokKind::End) {
            KeyNode root;
            RETURN_IF_FAILED(ParseKey(root));
            roots.push_back(std::move(root));
        }
        return S_OK;
    }

private:
    HRESULT Advance() { return lex_.Next(tok_); }

    static bool Is(const Token& t, const wchar_t* word) { return t.kind == TokKind::Name && !t.quoted && _wcsicmp(t.text.c_str(), word) == 0; }

    HRESULT ParseStringValue(std::wstring& value)
    {
        if (tok_.kind != TokKind::Equals) return E_INVALIDARG;
        RETURN_IF_FAILED(Advance());
        if (!Is(tok_, L"s")) return E_INVALIDARG;   // only string values are used by the driver's scripts
        RETURN_IF_FAILED(Advance());
        if (tok_.kind != TokKind::Name) return E_INVALIDARG;
        value = tok_.text;
        return Advance();
    }

    HRESULT ParseKey(KeyNode& key)
    {
        if (Is(tok_, L"NoRemove")) { key.flag = KeyNode::NoRemove; RETURN_IF_FAILED(Advance()); }
        else if (Is(tok_, L"ForceRemove")) { key.flag = KeyNode::ForceRemove; RETURN_IF_FAILED(Advance()); }
        if (tok_.kind != TokKind::Name) return E_INVALIDARG;
        key.name = tok_.text;
        RETURN_IF_FAILED(Advance());
        if (tok_.kind == TokKind::Equals) {
            key.hasDefault = true;
            RETURN_IF_FAILED(ParseStringValue(key.defaultValue));
        }
        if (tok_.kind != TokKind::Open) return S_OK;
        RETURN_IF_FAILED(Advance());
        while (tok_.kind != TokKind::Close) {
            if (tok_.kind == TokKind::End) return E_INVALIDARG;
            if (Is(tok_, L"val")) {
                RETURN_IF_FAILED(Advance());
                if (tok_.kind != TokKind::Name) return E_INVALIDARG;
                std::wstring name = tok_.text;
                RETURN_IF_FAILED(Advance());
                std::wstring value;
                RETURN_IF_FAILED(ParseStringValue(value));
                key.values.emplace_back(std::move(name), std::move(value));
                continue;
            }
            KeyNode child;
            RETURN_IF_FAILED(ParseKey(child));
            key.children.push_back(std::move(child));
        }
        return Advance();
    }

    Lexer lex_;
    Token tok_{TokKind::End, {}};
};

HRESULT FromWin32(LONG code) { return code == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(code); }

HRESULT SetString(HKEY key, const wchar_t* name, const std::wstring& value)
{
    return FromWin32(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))));
}

HRESULT WriteKey(HKEY parent, const KeyNode& node)
{
    if (node.flag == KeyNode::ForceRemove) RegDeleteTreeW(parent, node.name.c_str());
    HKEY key;
    RETURN_IF_FAILED(FromWin32(RegCreateKeyExW(parent, node.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, &key, nullptr)));
    HRESULT hr = S_OK;
    if (node.hasDefault) hr = SetString(key, nullptr, node.defaultValue);
    for (size_t i = 0; SUCCEEDED(hr) && i < node.values.size(); ++i)
        hr = SetString(key, node.values[i].first.c_str(), node.values[i].second);
    for (size_t i = 0; SUCCEEDED(hr) && i < node.children.size(); ++i) hr = WriteKey(key, node.children[i]);
    RegCloseKey(key);
    return hr;
}

void RemoveKey(HKEY parent, const KeyNode& node)
{
    if (node.flag == KeyNode::ForceRemove) {
        RegDeleteTreeW(parent, node.name.c_str());
        return;
    }
    HKEY key;
    if (RegOpenKeyExW(parent, node.name.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    for (const auto& child : node.children) RemoveKey(key, child);
    for (const auto& value : node.values) RegDeleteValueW(key, value.first.c_str());
    DWORD subkeys = 0, values = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    if (node.flag == KeyNode::Plain && subkeys == 0) RegDeleteKeyW(parent, node.name.c_str());
}

HRESULT OpenRoot(const std::wstring& name, bool perUser, HKEY& root, bool& close)
{
    close = false;
    if (_wcsicmp(name.c_str(), L"HKCR") == 0 || _wcsicmp(name.c_str(), L"HKEY_CLASSES_ROOT") == 0) {
        if (!perUser) {
            root = HKEY_CLASSES_ROOT;
            return S_OK;
        }
        close = true;
        return FromWin32(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Classes", 0, nullptr, 0, KEY_ALL_ACCESS,
                                         nullptr, &root, nullptr));
    }
    if (_wcsicmp(name.c_str(), L"HKCU") == 0 || _wcsicmp(name.c_str(), L"HKEY_CURRENT_USER") == 0) {
        root = HKEY_CURRENT_USER;
        return S_OK;
    }
    if (_wcsicmp(name.c_str(), L"HKLM") == 0 || _wcsicmp(name.c_str(), L"HKEY_LOCAL_MACHINE") == 0) {
        root = HKEY_LOCAL_MACHINE;
        return S_OK;
    }
    return E_INVALIDARG;
}

} // namespace

HRESULT Registrar::Expand(std::string_view script, std::wstring& out) const
{
    out.clear();
    std::wstring wide(script.begin(), script.end());   // the scripts are ASCII
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i] != L'%') {
            out += wide[i];
            continue;
        }
        size_t end = wide.find(L'%', i + 1);
        if (end == std::wstring::npos) return E_INVALIDARG;
        std::wstring name = wide.substr(i + 1, end - i - 1);
        i = end;
        if (name.empty()) {
            out += L'%';
            continue;
        }
        bool found = false;
        for (const auto& r : replacements_)
            if (_wcsicmp(r.first.c_str(), name.c_str()) == 0) {
                out += r.second;
                found = true;
                break;
            }
        if (!found) return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT Registrar::Run(std::string_view script, bool doRegister)
{
    std::wstring text;
    RETURN_IF_FAILED(Expand(script, text));
    std::vector<KeyNode> roots;
    RETURN_IF_FAILED(Parser(text).ParseRoots(roots));
    for (const auto& r : roots) {
        HKEY root;
        bool close;
        RETURN_IF_FAILED(OpenRoot(r.name, perUser_, root, close));
        HRESULT hr = S_OK;
        for (const auto& child : r.children) {
            if (doRegister) {
                hr = WriteKey(root, child);
                if (FAILED(hr)) break;
            } else {
                RemoveKey(root, child);
            }
        }
        if (close) RegCloseKey(root);
        RETURN_IF_FAILED(hr);
    }
    return S_OK;
}

HRESULT Registrar::ResourceRegister(HMODULE module, UINT id, bool doRegister)
{
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    if (!res) return HRESULT_FROM_WIN32(GetLastError());
    HGLOBAL data = LoadResource(module, res);
    const char* text = data ? static_cast<const char*>(LockResource(data)) : nullptr;
    if (!text) return HRESULT_FROM_WIN32(GetLastError());
    std::string_view script(text, SizeofResource(module, res));
    // A resource may carry trailing NULs.
    while (!script.empty() && script.back() == '\0') script.remove_suffix(1);
    return doRegister ? RegisterScript(script) : UnregisterScript(script);
}

namespace {
HRESULT LoadModuleTypeLib(HMODULE module, ITypeLib** lib, std::wstring& path)
{
    wchar_t buffer[MAX_PATH];
    DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return E_FAIL;
    path.assign(buffer, n);
    return LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib);
}
} // namespace

HRESULT RegisterModuleTypeLib(HMODULE module, bool perUser)
{
    ComPtr<ITypeLib> lib;
    std::wstring path;
    RETURN_IF_FAILED(LoadModuleTypeLib(module, lib.put(), path));
    std::wstring dir = path.substr(0, path.find_last_of(L'\\') + 1);
    auto fn = perUser ? RegisterTypeLibForUser : RegisterTypeLib;
    return fn(lib.get(), path.data(), dir.data());
}

HRESULT UnregisterModuleTypeLib(HMODULE module, bool perUser)
{
    ComPtr<ITypeLib> lib;
    std::wstring path;
    RETURN_IF_FAILED(LoadModuleTypeLib(module, lib.put(), path));
    TLIBATTR* attr = nullptr;
    HRESULT hr = lib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        // Nothing registered is nothing to remove (unregistering twice succeeds).
        BSTR registered = nullptr;
        if (SUCCEEDED(QueryPathOfRegTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, &registered))) {
            UniqueBstr owner(registered);
            auto fn = perUser ? UnRegisterTypeLibForUser : UnRegisterTypeLib;
            hr = fn(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid, attr->syskind);
        }
        lib->ReleaseTLibAttr(attr);
    }
    return hr;
}

} // namespace zk::com
