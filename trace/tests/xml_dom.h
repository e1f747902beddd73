// Reading a trace file back through MSXML, as a client's tools would: the document (the test fails
// with MSXML's reason when the file is not well-formed), XPath selections and attribute values.
#pragma once
#include "base/resource.h"
#include "base/textconv.h"
#include "trace/tests/trace_test_util.h"
#include <msxml2.h>
#include <string>
#include <vector>

namespace zk::test {

// IXMLDOMDocument2, which the import library does not carry.
inline constexpr IID kIidDomDocument2 = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

inline ComPtr<IXMLDOMDocument> LoadXml(const std::string& path)
{
    CLSID clsid;
    EXPECT_EQ(CLSIDFromProgID(L"Msxml2.DOMDocument.3.0", &clsid), S_OK);
    ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument, doc.put_void()), S_OK);
    if (!doc) return doc;
    doc->put_async(VARIANT_FALSE);
    // MSXML 3 selects with XSL patterns (0-based) unless told to use XPath.
    ComPtr<IXMLDOMDocument2> doc2;
    if (SUCCEEDED(doc.query_to(kIidDomDocument2, doc2.put_void()))) {
        UniqueBstr name(SysAllocString(L"SelectionLanguage"));
        UniqueVariant language;
        language.vt = VT_BSTR;
        language.bstrVal = SysAllocString(L"XPath");
        doc2->setProperty(name.get(), language);
    }
    UniqueVariant source;
    source.vt = VT_BSTR;
    source.bstrVal = BstrFromA(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(source, &ok);
    if (ok != VARIANT_TRUE) {
        ComPtr<IXMLDOMParseError> error;
        doc->get_parseError(error.put());
        UniqueBstr reason;
        long line = 0;
        if (error) {
            error->get_reason(reason.put());
            error->get_line(&line);
        }
        ADD_FAILURE() << "not well-formed at line " << line << ": " << (reason ? AFromBstr(reason.get()).c_str() : "")
                      << "\n" << ReadWholeFile(path);
        return nullptr;
    }
    return doc;
}

inline std::vector<ComPtr<IXMLDOMElement>> SelectXml(IXMLDOMDocument* doc, const std::wstring& xpath)
{
    std::vector<ComPtr<IXMLDOMElement>> out;
    UniqueBstr query(SysAllocString(xpath.c_str()));
    ComPtr<IXMLDOMNodeList> list;
    if (!doc || FAILED(doc->selectNodes(query.get(), list.put())) || !list) return out;
    long n = 0;
    list->get_length(&n);
    for (long i = 0; i < n; ++i) {
        ComPtr<IXMLDOMNode> node;
        list->get_item(i, node.put());
        ComPtr<IXMLDOMElement> e;
        if (node) (void)node.query_to(IID_IXMLDOMElement, e.put_void());  // a node that is no element leaves e null
        out.push_back(e);
    }
    return out;
}

// The attribute's value, "(missing)" when the element does not carry it.
inline std::wstring XmlAttribute(IXMLDOMElement* e, const wchar_t* name)
{
    UniqueBstr n(SysAllocString(name));
    UniqueVariant v;
    if (!e || e->getAttribute(n.get(), v.put()) != S_OK || v.vt != VT_BSTR) return L"(missing)";
    return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
}

// For failure messages: ASCII as it is, anything else as "?".
inline std::string Printable(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return s;
}

} // namespace zk::test
