// The row walk: every member of every interface of the driver and phase classes, as the type library
// declares it, is called through its vtable with the frame's probe set, so each body hands over its
// row and its arguments' types without running. Each row is then checked against its member and the
// engines it feeds: parameters (names, directions, types, the 16-bit mark) against the type library,
// templates and response formats through the format checker and against the values they carry, each
// enum item in the vocabulary under the member's full name, the model families of family-keyed
// commands, getters against their setters, simulated defaults against their types, and hooks against
// what the row asks of them. Each body must also run on the node of the object it was called on: the
// driver's for the driver's interfaces, the phase's for the phase's, as each layer is handed the node
// by the class that derives from it. A row that does not fit fails here, not at a user.
#include "core/driver.h"
#include "core/frame.h"
#include "module/driver_factory.h"
#include "base/resource.h"
#include "models/enum_vocabulary.h"
#include "models/model_table.h"
#include "ZelkorACPwr/IZelkorACPwr.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrSystem.h"
#include "ZelkorACPwr/IZelkorACPwrTriggerAcquisition.h"
#include <gtest/gtest.h>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zk::test::module_row_walk {
namespace {

// ---- what the type library says of a member ----

enum class Kind { Bool, Int16, Long, Enum, Double, Bstr, LongLong, Interface, Array, Other };

// ShapeOf fills the kind, type name, enumeration values, pointer flag and element type from the
// type description. MembersOf then adds the name and the two directions, which belong to the
// member's declaration and not to the type.
struct ParamShape {
    std::string name{};     // empty for a property's unnamed value
    Kind kind = Kind::Other;
    std::string typeName{}; // an enumeration's or an interface's name
    // The item values converted to 32-bit integers, against which CheckSimulation looks up a
    // simulated default. It stays empty for a parameter that is no enumeration.
    std::vector<long> enumValues{};
    bool pointer = false;   // the C++ parameter points to the value
    // Both set means in-out. A pointer declared without flags keeps both false, and ExpectedDir
    // then takes it for an input array.
    bool in = false, out = false;
    VARTYPE element = VT_EMPTY;  // an array's element type
};

// MembersOf returns these in the order of the interface's functions, and Walk passes a shape's
// position back as the function index for CallProbed. Reordering or filtering the list would make
// the shape and the called vtable slot disagree.
struct MemberShape {
    std::string interfaceName{};
    GUID iid{};
    // Properties carry a four-character prefix here, and the walk's test cuts exactly four
    // characters off to pair a getter with its setter. A prefix of another length would break that
    // pairing.
    std::string member{};  // as declared: "get_Level", "Fetch"
    INVOKEKIND invoke = INVOKE_FUNC;
    std::vector<ParamShape> params{};
};

// What a body handed to the probe.
struct Seen {
    // Points to the row the body handed over, not to a copy, so the row must outlive the checks
    // that run after the walk. It is null while calls is 0, which is why CheckRow looks at calls
    // first.
    const MemberRow* row = nullptr;
    // The entries are copies, but the addresses inside them refer to arguments of a call that has
    // already returned. The checks therefore read just the type and the pointer flag of an entry.
    std::vector<ArgRef> args{};
    bool ownHook = false;
    int calls = 0;
    bool notBuilt = false;  // a class member that answers E_NOTIMPL without reaching the frame
    const CNode* node = nullptr;  // the node the body handed over
};

// A null text becomes an empty string, so a name that a type library call did not deliver needs no
// check at the caller. The temporary from AFromBstr lives until the end of the return statement,
// by which time the std::string has copied its characters.
std::string Narrow(const wchar_t* w)
{
    return w ? AFromBstr(const_cast<BSTR>(w)).c_str() : "";
}

// Strips the pointer levels off a type, classifies what is left, and then decides whether the C++
// parameter points to its value. For example, BSTR* is one VT_PTR around VT_BSTR and gives
// Kind::Bstr with pointer true, while a plain BSTR gives pointer false.
ParamShape ShapeOf(ITypeInfo* info, const TYPEDESC& desc)
{
    ParamShape p;
    const TYPEDESC* t = &desc;
    int depth = 0;
    // Levels are counted and not just skipped, because an interface needs two of them to be an
    // output and a plain value needs one.
    while (t->vt == VT_PTR) {
        ++depth;
        t = t->lptdesc;
    }
    switch (t->vt) {
    case VT_BOOL: p.kind = Kind::Bool; break;
    case VT_I2: p.kind = Kind::Int16; break;
    case VT_I4: case VT_INT: p.kind = Kind::Long; break;
    case VT_R8: p.kind = Kind::Double; break;
    case VT_BSTR: p.kind = Kind::Bstr; break;
    case VT_I8: p.kind = Kind::LongLong; break;
    // The description of the element type hangs off the SAFEARRAY description itself. CheckRow
    // compares it with the element type a row lists for an input array.
    case VT_SAFEARRAY:
        p.kind = Kind::Array;
        p.element = t->lptdesc ? t->lptdesc->vt : static_cast<VARTYPE>(VT_EMPTY);
        break;
    // VT_UNKNOWN and VT_DISPATCH already stand for a pointer without a VT_PTR around them. The
    // extra level balances the one taken off below, so IUnknown* ends with pointer false and
    // IUnknown** with pointer true, just as for a named interface.
    case VT_UNKNOWN: case VT_DISPATCH: p.kind = Kind::Interface; ++depth; break;
    case VT_USERDEFINED: {
        ComPtr<ITypeInfo> ref;
        // The reference handle has a meaning only within the type info it came from, so it is
        // resolved through info. On failure the kind stays Other, which Fits accepts for no
        // argument, so the failure surfaces as a misfit of the row.
        if (FAILED(info->GetRefTypeInfo(t->hreftype, ref.put()))) break;
        TYPEATTR* attr = nullptr;
        if (FAILED(ref->GetTypeAttr(&attr))) break;
        UniqueBstr name;
        ref->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
        p.typeName = Narrow(name.get());
        if (attr->typekind == TKIND_ENUM) {
            p.kind = Kind::Enum;
            for (WORD v = 0; v < attr->cVars; ++v) {
                VARDESC* var = nullptr;
                if (FAILED(ref->GetVarDesc(v, &var))) continue;
                // An enumeration's item is a constant whose value sits in a VARIANT of whatever
                // integer type the library stored. Converting to VT_I4 gives one type to compare
                // with the default's long.
                if (var->lpvarValue) {
                    VARIANT value;
                    VariantInit(&value);
                    if (SUCCEEDED(VariantChangeType(&value, var->lpvarValue, 0, VT_I4))) p.enumValues.push_back(value.lVal);
                }
                ref->ReleaseVarDesc(var);
            }
        } else if (attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) {
            p.kind = Kind::Interface;
        }
        ref->ReleaseTypeAttr(attr);
        break;
    }
    default: break;
    }
    // An interface pointer is the value itself: one level of the type's pointers is its own.
    if (p.kind == Kind::Interface) --depth;
    // An interface handed out through IFoo** has depth 2, less its own level, and counts as a
    // pointer. A plain IFoo* comes to 0 and is passed by value.
    p.pointer = depth > 0;
    return p;
}

// Reads the functions of one interface in index order. If the attributes cannot be read the result
// is empty, and Walk then has no member to call on that interface.
std::vector<MemberShape> MembersOf(ITypeInfo* info)
{
    std::vector<MemberShape> members;
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return members;
    UniqueBstr interfaceName;
    info->GetDocumentation(MEMBERID_NIL, interfaceName.put(), nullptr, nullptr, nullptr);
    for (WORD f = 0; f < attr->cFuncs; ++f) {
        FUNCDESC* func = nullptr;
        if (FAILED(info->GetFuncDesc(f, &func))) continue;
        MemberShape m;
        m.interfaceName = Narrow(interfaceName.get());
        m.iid = attr->guid;
        m.invoke = func->invkind;
        // GetNames puts the member's name first and the parameters' names after it, so parameter i
        // is at i + 1. Unfilled entries stay null, which both Narrow and SysFreeString accept.
        BSTR names[32] = {};
        UINT count = 0;
        info->GetNames(func->memid, names, 32, &count);
        const std::string name = Narrow(names[0]);
        // The library stores a property's getter and setter under the same bare name and tells
        // them apart by the invocation kind. The prefix restores the C++ member name that a row
        // carries, such as get_ACLevel. Both kinds of put share one prefix.
        m.member = (func->invkind == INVOKE_PROPERTYGET ? "get_" : func->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF) ? "put_" : "") + name;
        for (SHORT i = 0; i < func->cParams; ++i) {
            ParamShape p = ShapeOf(info, func->lprgelemdescParam[i].tdesc);
            const USHORT flags = func->lprgelemdescParam[i].paramdesc.wParamFlags;
            p.in = flags & PARAMFLAG_FIN;
            p.out = flags & PARAMFLAG_FOUT;
            if (!p.in && !p.out) p.in = !p.pointer;  // a put's value may carry no flags
            // The value of a property put has no name in the library, so count ends before it and
            // the name stays empty. CheckRow does not compare names for properties.
            if (static_cast<UINT>(i + 1) < count) p.name = Narrow(names[i + 1]);
            m.params.push_back(p);
        }
        // GetNames hands ownership of the strings to the caller. They are freed after the loop,
        // since the parameter names are read from them inside it.
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
        info->ReleaseFuncDesc(func);
        members.push_back(std::move(m));
    }
    info->ReleaseTypeAttr(attr);
    return members;
}

// ---- the format items a row's texts carry ----

struct Item {
    // One conversion of a command template or response format, reduced to the kind of value it
    // carries. An item that ItemsOf cannot classify, such as a plain "%s", stays Other and so does
    // not match a BSTR parameter.
    Kind kind = Kind::Other;
    std::string enumName{};  // for Kind::Enum
    bool list = false;
    bool single = false;   // a real number read without "l": a float
};

// Scans for "%" and reads flags, an optional braced name or "$" modifier, the size letters and the
// conversion letter. "VOLT %0.15lg" yields one item: "0.15" is skipped, the size is "l" and the
// letter "g" makes it a double that is not single. A null format yields no items.
std::vector<Item> ItemsOf(const char* format)
{
    std::vector<Item> items;
    if (!format) return items;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        // A doubled percent sign is literal text and consumes no argument, so it must not count as
        // an item.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        Item item;
        char size = 0;
        char modifier = 0;
        ++p;
        // Flags, width and precision do not change the kind of the value, except the comma, which
        // turns the item into a list.
        while (*p && std::string_view("-+ #0123456789.*,@!^").find(*p) != std::string_view::npos) {
            if (*p == ',') item.list = true;
            ++p;
        }
        // A braced name selects a conversion by type name: VARIANT_BOOL is told apart as Bool, and
        // another name is taken for an enumeration. That name must equal the parameter's type name
        // for Carries to accept the item.
        if (*p == '{') {
            const char* end = std::strchr(p, '}');
            // An unclosed brace ends the scan with the items found so far. CheckFormats runs the
            // format checker on the same text separately.
            if (!end) break;
            const std::string name(p + 1, end);
            item.kind = name == "VARIANT_BOOL" ? Kind::Bool : Kind::Enum;
            item.enumName = name;
            items.push_back(item);
            p = end + 1;
            continue;
        }
        if (*p == '$' && p[1]) {
            modifier = p[1];
            p += 2;
        }
        while (*p == 'h' || *p == 'l' || *p == 'L') size = *p++;
        const char c = *p;
        // A "%" at the very end of the text adds no item. "VOLT?%" therefore has the right item
        // count for a getter, and it is the format checker's verdict that reports it.
        if (!c) break;
        if (modifier == 'S' || item.list) item.list = true;
        // The list test comes first, because a list is matched against an array parameter whatever
        // its element conversion is. In the last branch the comma operator keeps both assignments
        // under the same condition, so single is set for real numbers and not for other items.
        if (item.list) item.kind = Kind::Array;
        else if (modifier == 'B') item.kind = Kind::Bstr;
        else if (std::string_view("diouxX").find(c) != std::string_view::npos) item.kind = size == 'h' ? Kind::Int16 : Kind::Long;
        else if (std::string_view("eEfFgG").find(c) != std::string_view::npos) item.kind = Kind::Double, item.single = size != 'l' && size != 'L';
        items.push_back(item);
    }
    return items;
}

// These words end up in the failure texts, and the RowChecks cases search for some of them, such
// as "does not read the double". Changing a word here means changing the expected text there.
const char* KindName(Kind k)
{
    switch (k) {
    case Kind::Bool: return "VARIANT_BOOL";
    case Kind::Int16: return "16-bit integer";
    case Kind::Long: return "32-bit integer";
    case Kind::Enum: return "enumeration";
    case Kind::Double: return "double";
    case Kind::Bstr: return "BSTR";
    case Kind::LongLong: return "64-bit integer";
    case Kind::Interface: return "interface";
    case Kind::Array: return "array";
    case Kind::Other: break;
    }
    return "other";
}

// Whether a format item carries a value of the parameter's type. A template writes a 16-bit integer
// through "%d" (it arrives promoted).
bool Carries(const Item& item, const ParamShape& p, bool writing)
{
    // The kind alone is not enough for an enumeration: the name in braces must be the parameter's
    // own type, or the words of another enumeration would be written or read.
    if (item.kind == Kind::Enum) return p.kind == Kind::Enum && item.enumName == p.typeName;
    // Writing through "%g" is fine, since a float argument is promoted to double in a variable
    // argument list. Reading is not: "%g" stores a four-byte float where the parameter points to
    // an eight-byte double, so a response needs "%lg".
    if (item.kind == Kind::Double) return p.kind == Kind::Double && !(item.single && !writing);
    // The allowance holds for writing alone. A response read with "%d" would store four bytes into
    // a two-byte value, so reading a 16-bit integer needs "%hd".
    if (writing && item.kind == Kind::Long && p.kind == Kind::Int16) return true;
    return item.kind == p.kind;
}

// The argument type the body must pass for the parameter.
bool Fits(const ArgRef& a, const ParamShape& p, bool int16)
{
    // The indirection is compared before the type, because an output double and an input double
    // share one ArgType and differ in this flag.
    if (a.pointer != p.pointer) return false;
    switch (p.kind) {
    // VARIANT_BOOL and a 16-bit integer are both short in C++, so the argument type cannot tell
    // them apart and the row's mark has to. The mark covers the whole row: with it set, a Bool
    // parameter no longer fits.
    case Kind::Bool: return a.type == ArgType::Short && !int16;
    case Kind::Int16: return a.type == ArgType::Short && int16;
    case Kind::Long: return a.type == ArgType::Long;
    case Kind::Enum: return a.type == ArgType::Enum;
    case Kind::Double: return a.type == ArgType::Double;
    case Kind::Bstr: return a.type == ArgType::Bstr;
    case Kind::LongLong: return a.type == ArgType::LongLong;
    case Kind::Interface: return a.type == ArgType::Interface;
    case Kind::Array: return a.type == ArgType::Array;
    case Kind::Other: break;
    }
    return false;
}

// Derives the direction a row must declare. A pointer that is not an output is taken for an input
// array, so SAFEARRAY** flagged as input gives InArray, while a long by value gives In.
Dir ExpectedDir(const ParamShape& p)
{
    if (p.in && p.out) return Dir::InOut;
    if (p.out) return Dir::Out;
    return p.pointer ? Dir::InArray : Dir::In;
}

const char* DirName(Dir d)
{
    switch (d) {
    case Dir::In: return "in";
    case Dir::Out: return "out";
    case Dir::InOut: return "in-out";
    case Dir::InArray: return "input array";
    }
    return "?";
}

bool IsGetter(const MemberShape& m) { return m.invoke == INVOKE_PROPERTYGET; }

// ---- the checks of one row ----

void CheckFormats(const MemberShape& m, const MemberRow& row, std::vector<std::string>& out)
{
    // The general command and the family variants go through the same checks, because whichever
    // one is sent receives the same inputs. "VOLT %0.15lg" and a variant "V %0.15lg" must both
    // have one item for one double.
    std::vector<const char*> templates;
    if (row.command) templates.push_back(row.command);
    for (const FamilyCommand& f : row.familyCommands) {
        templates.push_back(f.command);
        if (!f.family || !GetModelFamilyTable().FindFamilyModels(f.family))
            out.push_back(std::string("family \"") + (f.family ? f.family : "(null)") + "\" is no family of the model table");
    }
    // The general command serves the models that belong to none of the listed families, so a row
    // keyed by family still needs it.
    if (row.familyCommands.size() != 0 && !row.command) out.push_back("family commands without a command for the other models");
    std::vector<const ParamShape*> inputs;
    const ParamShape* output = nullptr;
    int outputs = 0;
    for (const ParamShape& p : m.params) {
        // Plain inputs alone are expected in a template. An input array or an in-out parameter
        // gets no item here, and a template that had one would fail the count below.
        if (ExpectedDir(p) == Dir::In) inputs.push_back(&p);
        if (p.out) {
            output = &p;
            ++outputs;
        }
    }
    for (const char* t : templates) {
        if (FAILED(CheckPrintfFormat(t))) out.push_back(std::string("template \"") + t + "\" fails the format check");
        const std::vector<Item> items = ItemsOf(t);
        // With unequal counts the items can no longer be paired with the inputs by position, so
        // the comparison by type is skipped for this template and the next one is tried.
        if (items.size() != inputs.size()) {
            out.push_back(std::string("template \"") + t + "\" has " + std::to_string(items.size()) + " item(s) for " +
                          std::to_string(inputs.size()) + " input(s)");
            continue;
        }
        for (size_t i = 0; i < items.size(); ++i)
            if (!Carries(items[i], *inputs[i], true))
                out.push_back(std::string("template \"") + t + "\" item " + std::to_string(i + 1) + " does not carry the " +
                              KindName(inputs[i]->kind) + " " + inputs[i]->typeName + " of input \"" + inputs[i]->name + "\"");
    }
    if (row.response) {
        if (FAILED(CheckScanfFormat(row.response))) out.push_back(std::string("response \"") + row.response + "\" fails the format check");
        const std::vector<Item> items = ItemsOf(row.response);
        // A response fills exactly one output from exactly one item. This test also guards the
        // next branch: output is null when the member has no output, and then outputs is 0 and
        // this branch is taken.
        if (outputs != 1 || items.size() != 1)
            out.push_back(std::string("response \"") + row.response + "\" has " + std::to_string(items.size()) +
                          " item(s) for " + std::to_string(outputs) + " output(s)");
        else if (!Carries(items[0], *output, false))
            out.push_back(std::string("response \"") + row.response + "\" does not read the " + KindName(output->kind) + " " +
                          output->typeName + " output");
    }
    // Each enum item in the vocabulary under the member's full name.
    std::vector<const char*> texts = templates;
    // The response joins the templates because both directions need words: a command turns a value
    // into a word, and a reply turns a word back into a value.
    if (row.response) texts.push_back(row.response);
    for (const char* t : texts) {
        for (const Item& item : ItemsOf(t)) {
            if (item.kind == Kind::Bool) {
                bool listed = false;
                // The boolean words are looked up in the list of members the vocabulary holds for
                // VARIANT_BOOL, while enumerations go through their converter. Both are keyed by
                // the full name, such as IZelkorACPwrOutputVoltage.Mode, so a right type under the
                // wrong member is still found.
                for (const char* name : GetVocabularyMembers<VARIANT_BOOL>()) listed = listed || EqualsNoCase(name, row.call.fullName);
                if (!listed) out.push_back(std::string("no VARIANT_BOOL words for ") + row.call.fullName);
            } else if (item.kind == Kind::Enum && !FindEnumCommandConverter(item.enumName, row.call.fullName)) {
                out.push_back("no " + item.enumName + " words for " + row.call.fullName);
            }
        }
    }
}

void CheckHooks(const MemberShape& m, const MemberRow& row, const Seen& seen, std::vector<std::string>& out)
{
    // An in-out parameter counts as an output here and not as an input.
    int outputs = 0, inputs = 0;
    for (const ParamShape& p : m.params) {
        if (p.out) ++outputs;
        else ++inputs;
    }
    // An interface getter with an own hook hands out something else than another face of the object.
    const bool child = m.params.size() == 1 && m.params[0].kind == Kind::Interface && m.params[0].pointer && !seen.ownHook;
    // A child-interface getter sends no command and simulates nothing, so the hook rules below do
    // not apply to it. What it must not do is demand an initialized driver.
    if (child) {
        if (row.checkInitialized) out.push_back("a child-interface getter works before Initialize");
        return;
    }
    // The row's hook decides which of its fields must be filled. A field that the chosen hook
    // would not use is reported too, since the row would then promise something that does not
    // happen.
    switch (row.hook) {
    case Hook::Own:
        // Such a row needs exactly one source of behaviour: a hook passed by the body or a forward
        // to a driver member. Neither would leave the call without an effect, and both would
        // compete. This is also the rule for a row that names no hook, as the RowChecks case
        // shows.
        if (!seen.ownHook && !row.forward) out.push_back("an own-hook row whose body passes no hook and that forwards nowhere");
        if (seen.ownHook && row.forward) out.push_back("a row both forwarding and with an own hook");
        break;
    case Hook::QueryCommand:
    case Hook::QueryCommandWithInput:
        if (!row.command || !row.response) out.push_back("a query without its command or response format");
        if (outputs != 1) out.push_back("a query hands its reply to exactly one output");
        if (row.hook == Hook::QueryCommandWithInput && inputs == 0) out.push_back("a query with input and no input");
        if (seen.ownHook) out.push_back("an own hook that the row's default hook hides");
        break;
    case Hook::SendCommand:
    case Hook::SendIfNotSimulating:
        if (!row.command) out.push_back("a send without its command");
        if (row.response) out.push_back("a send with a response format");
        if (seen.ownHook) out.push_back("an own hook that the row's default hook hides");
        break;
    }
    if (row.forward) {
        if (row.phase == PhaseSelect::None) out.push_back("a forward without its phase selection");
        if (row.command) out.push_back("a forward with a command of its own");
        // The forward's signature gives the argument types of the driver member it leads to. They
        // must agree with this body's arguments in count, type and indirection; the loop stops at
        // the first difference.
        size_t n = 0;
        const ArgRef* types = row.forward.signature(&n);
        bool same = n == seen.args.size();
        for (size_t i = 0; same && i < n; ++i) same = types[i].type == seen.args[i].type && types[i].pointer == seen.args[i].pointer;
        if (!same) out.push_back("a forward to a driver member of another shape");
    }
}

void CheckSimulation(const MemberShape& m, const MemberRow& row, std::vector<std::string>& out)
{
    const ParamShape* value = nullptr;
    // Picks the parameter whose value the simulation stores or returns: for a cached write a plain
    // input, for the reads a parameter that is not a plain input. If several qualify, the last one
    // wins.
    for (const ParamShape& p : m.params)
        if ((row.sim == Sim::CachedWrite) == (ExpectedDir(p) == Dir::In)) value = &p;
    const bool read = row.sim == Sim::CachedRead || row.sim == Sim::BuiltinRead;
    // Zero and the empty text count as no default, so a row that spells out a zero default looks
    // the same as a row that leaves it out.
    const bool hasDefault = row.simDefault.l != 0 || row.simDefault.d != 0.0 || (row.simDefault.s && *row.simDefault.s);
    if (row.sim == Sim::None || row.sim == Sim::CachedWrite) {
        if (hasDefault) out.push_back("a simulated default that no simulated read returns");
        if (row.sim == Sim::None) return;
    }
    if (!value) {
        out.push_back(read ? "a simulated read without an output" : "a simulated write without an input");
        return;
    }
    const Kind k = value->kind;
    // The simulated values are words, doubles and texts. Interfaces, arrays and 64-bit integers
    // have no entry to be kept in.
    if (k != Kind::Bool && k != Kind::Int16 && k != Kind::Long && k != Kind::Enum && k != Kind::Double && k != Kind::Bstr) {
        out.push_back(std::string("no cache entries for a ") + KindName(k));
        return;
    }
    if (!read) return;
    const SimValue& d = row.simDefault;
    // These four kinds share the integer member of the default, so the checks below treat them as
    // one group and then narrow the range for each kind.
    const bool word = k == Kind::Bool || k == Kind::Int16 || k == Kind::Long || k == Kind::Enum;
    // Exactly one member of the default belongs to the parameter's kind, and the others must be
    // unset. Word(3) on a double sets the integer member and is reported, because the double would
    // read as 0.
    if ((word && (d.d != 0.0 || (d.s && *d.s))) || (k == Kind::Double && (d.l != 0 || (d.s && *d.s))) ||
        (k == Kind::Bstr && (d.l != 0 || d.d != 0.0)))
        out.push_back(std::string("a simulated default of another type than the ") + KindName(k));
    // VARIANT_TRUE is -1, so a default of 1 is reported even though C++ would treat it as true.
    if (k == Kind::Bool && d.l != VARIANT_TRUE && d.l != VARIANT_FALSE) out.push_back("a VARIANT_BOOL default that is neither true nor false");
    if (k == Kind::Int16 && (d.l < -32768 || d.l > 32767)) out.push_back("a 16-bit default out of range");
    // The default must be an item of the enumeration: with the values 0, 1 and 2, Word(7) is
    // reported. An unset default is 0 and is checked the same way, so an enumeration without a
    // zero item needs a default spelled out.
    if (k == Kind::Enum) {
        bool known = false;
        for (long v : value->enumValues) known = known || v == d.l;
        if (!known) out.push_back("a default that is no value of " + value->typeName);
    }
}

// Returns the findings as texts, empty for a row that fits. The two early returns protect what
// follows: without a call there is no row to read, and with a wrong argument count the arguments
// cannot be indexed by parameter.
std::vector<std::string> CheckRow(const MemberShape& m, const Seen& seen)
{
    std::vector<std::string> out;
    if (seen.calls != 1) {
        out.push_back(seen.calls == 0 ? "the body never reached the frame" : "the body reached the frame more than once");
        return out;
    }
    const MemberRow& row = *seen.row;
    // The identifier and the name are both compared, since a row copied from another interface may
    // have had just one of them changed.
    if (!IsEqualGUID(*row.call.iid, m.iid) || m.interfaceName != row.call.interfaceName)
        out.push_back(std::string("the row names interface ") + row.call.interfaceName);
    if (m.member != row.call.memberName) out.push_back(std::string("the row names member ") + row.call.memberName);
    // Parameters against the type library.
    if (seen.args.size() != m.params.size()) {
        out.push_back("the body passes " + std::to_string(seen.args.size()) + " argument(s) for " + std::to_string(m.params.size()));
        return out;
    }
    // The mark must be present exactly when some parameter is a 16-bit integer. Fits depends on it
    // to separate such a value from a VARIANT_BOOL.
    bool int16 = false;
    for (const ParamShape& p : m.params) int16 = int16 || p.kind == Kind::Int16;
    if (row.int16 != int16) out.push_back(row.int16 ? "marked 16-bit without a 16-bit value" : "a 16-bit value without the 16-bit mark");
    const bool property = m.invoke != INVOKE_FUNC;
    if (row.params.size() == 0 && !property && !m.params.empty()) out.push_back("a method's parameters are not listed");
    if (row.params.size() != 0 && row.params.size() != m.params.size())
        out.push_back("the row lists " + std::to_string(row.params.size()) + " parameter(s) for " + std::to_string(m.params.size()));
    for (size_t i = 0; i < m.params.size(); ++i) {
        const ParamShape& p = m.params[i];
        const Dir dir = ExpectedDir(p);
        if (!Fits(seen.args[i], p, row.int16))
            out.push_back("argument " + std::to_string(i + 1) + " is passed as another type than the " + KindName(p.kind));
        // Without a list there is no name or direction to compare. For a property the value's name
        // must still be "val"; the argument's type has already been checked above.
        if (row.params.size() == 0) {
            if (property && std::string(row.param) != "val") out.push_back(std::string("a property's value named ") + row.param);
            continue;
        }
        // A list of the wrong length was reported above, but the loop goes on so that the entries
        // that do exist are still compared. This line keeps it from reading past a shorter list.
        if (i >= row.params.size()) continue;
        const Param& declared = row.params.begin()[i];
        // An input array is listed with a leading asterisk, so the library's "Values" is expected
        // as "*Values" in the row.
        const std::string expectedName = dir == Dir::InArray ? "*" + p.name : p.name;
        // Names compare without case, as COM looks them up (IDispatch::GetIDsOfNames, the type
        // library's name table): a row keeps the spelling its reports and records have always used.
        if (!property && !EqualsNoCase(expectedName, declared.name))
            out.push_back("parameter " + std::to_string(i + 1) + " named " + declared.name + ", declared " + expectedName);
        if (declared.dir != dir)
            out.push_back("parameter " + std::string(declared.name) + " is " + DirName(declared.dir) + ", declared " + DirName(dir));
        // The element type is compared when the row itself declares an input array. VT_R4 in the
        // row against VT_R8 in the library reads as "element type 4, declared 5" in the report.
        if (declared.dir == Dir::InArray && declared.element != p.element)
            out.push_back("input array " + std::string(declared.name) + " of element type " + std::to_string(declared.element) +
                          ", declared " + std::to_string(p.element));
    }
    // A text or array left to the hook is an input text or an input array of the member.
    for (const char* name : row.anyPointer) {
        bool found = false;
        // Both bounds are needed, as the row may list fewer or more parameters than the member
        // has. The name compared is the one ReportName gives, not the raw entry.
        for (size_t i = 0; i < m.params.size() && i < row.params.size(); ++i) {
            const Param& declared = row.params.begin()[i];
            const Dir dir = ExpectedDir(m.params[i]);
            found = found || (EqualsNoCase(declared.ReportName(), name) &&
                              ((dir == Dir::In && m.params[i].kind == Kind::Bstr) || dir == Dir::InArray));
        }
        if (!found) out.push_back(std::string("the pointer left to the hook, ") + name + ", is no input text or array");
    }
    // A number left to the hook is an input double of the member that no template of the row carries.
    for (const char* name : row.anyNumber) {
        bool found = false;
        for (size_t i = 0; i < m.params.size(); ++i) {
            // Without a list the name comes from the param field, so a property's value can be
            // left to the hook as "val". Past the end of a list the name is empty.
            const char* declared = row.params.size() == 0 ? row.param : i < row.params.size() ? row.params.begin()[i].name : "";
            found = found || (EqualsNoCase(declared, name) && m.params[i].kind == Kind::Double && ExpectedDir(m.params[i]) == Dir::In);
        }
        if (!found) out.push_back(std::string("the number left to the hook, ") + name + ", is no input double");
        // A number left to the hook excludes templates altogether: if the row had a command or
        // family commands, the template would format the number that the hook is meant to handle.
        if (row.command || row.familyCommands.size() != 0)
            out.push_back(std::string("the template carries ") + name + ", a number left to the hook");
    }
    CheckFormats(m, row, out);
    CheckHooks(m, row, seen, out);
    CheckSimulation(m, row, out);
    return out;
}

// The query that reads what a setting sets: its header with "?" ("VOLT %0.15lg": "VOLT?"). A setting
// whose first parameter is a fixed word naming what it sets ("INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s")
// is read by asking with that word ("INIT:CONT:NAME? ACQ").
std::string ExpectedQuery(const std::string& setting)
{
    // For "INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s" the space is at 14 and the comma at 18, so the
    // header is "INIT:CONT:NAME", the word is "ACQ" and the query is "INIT:CONT:NAME? ACQ". A
    // setting without a space is all header and just gains the "?".
    const size_t space = setting.find(' ');
    const std::string header = setting.substr(0, space);
    if (space == std::string::npos) return header + "?";
    const size_t comma = setting.find(',', space);
    if (comma == std::string::npos) return header + "?";
    const std::string word = setting.substr(space + 1, comma - space - 1);
    // A word containing a percent sign is a value to be formatted, and one with a quote or a space
    // is not a plain word either. "OUTP:PROT %{VARIANT_BOOL}s,%{VARIANT_BOOL}s" therefore gives
    // "OUTP:PROT?" with nothing after it.
    const bool fixed = !word.empty() && word.find_first_of("% \"'") == std::string::npos;
    return fixed ? header + "? " + word : header + "?";
}

// Getters and setters of one property share their full name, their value type, their cache and
// their command's header.
std::vector<std::string> CheckPair(const MemberShape& get, const Seen& g, const MemberShape& put, const Seen& p)
{
    std::vector<std::string> out;
    // A body that was not recorded exactly once has been reported by CheckRow and may have no row
    // to compare. Properties that take more than their value are passed over.
    if (g.calls != 1 || p.calls != 1 || get.params.size() != 1 || put.params.size() != 1) return out;
    const MemberRow& gr = *g.row;
    const MemberRow& pr = *p.row;
    if (std::string(gr.call.fullName) != pr.call.fullName) out.push_back("getter and setter under different full names");
    const ParamShape& gv = get.params[0];
    const ParamShape& pv = put.params[0];
    // The pointer flag is left out on purpose: the getter receives the address of the value and
    // the setter receives the value, so it differs in a correct pair.
    if (gv.kind != pv.kind || gv.typeName != pv.typeName) out.push_back("getter and setter of different types");
    if (gr.int16 != pr.int16) out.push_back("getter and setter disagree on the 16-bit mark");
    // The two sides must agree on the cache, or a simulated setting would not be what the getter
    // returns. A getter with BuiltinRead counts as not cached, so its setter must not be a cached
    // write.
    if ((gr.sim == Sim::CachedRead) != (pr.sim == Sim::CachedWrite)) out.push_back("a cached read without the cached write, or the reverse");
    // The texts are compared for a plain query and a plain send. A query with input, or a side
    // whose own hook does the work, has no fixed relation between the two commands.
    if (gr.command && pr.command && (gr.hook == Hook::QueryCommand) && (pr.hook == Hook::SendCommand || pr.hook == Hook::SendIfNotSimulating)) {
        if (ExpectedQuery(pr.command) != gr.command)
            out.push_back(std::string("query \"") + gr.command + "\" for the setting \"" + pr.command + "\"");
    }
    if (gr.familyCommands.size() != pr.familyCommands.size()) out.push_back("getter and setter keyed by different families");
    return out;
}

// ---- the walk ----

Seen* current = nullptr;

// The probe that the frame calls in place of running a body. It writes into the record that
// current points to; a body reached outside CallProbed finds no record and gets an error back.
HRESULT Record(const MemberProbe& probe)
{
    if (!current) return E_UNEXPECTED;
    // Counted, not just flagged, because a body that reaches the frame twice is a fault of its own
    // for CheckRow. The other fields then hold the last call's data.
    ++current->calls;
    current->row = probe.row;
    current->args.assign(probe.args, probe.args + probe.count);
    current->ownHook = probe.ownHook;
    current->node = probe.node;
    return S_OK;
}

// Calls the member through its vtable slot with zero values and pointers to a scratch buffer; the
// probe answers before any of them is used.
Seen CallProbed(IUnknown* object, const GUID& iid, ITypeInfo* info, const MemberShape& m, WORD index)
{
    Seen seen;
    ComPtr<IUnknown> face;
    // A failure here or below returns a record with calls at 0, which CheckRow reports as a body
    // that never reached the frame.
    if (FAILED(object->QueryInterface(iid, face.put_void()))) return seen;
    FUNCDESC* func = nullptr;
    if (FAILED(info->GetFuncDesc(index, &func))) return seen;
    static BYTE scratch[64];
    // DispCallFunc takes the types and the pointers to the values as parallel arrays. The vectors
    // get their full size at once, so the addresses stored in pointers stay valid, and their
    // elements start out zeroed.
    std::vector<VARIANT> values(m.params.size());
    std::vector<VARIANTARG*> pointers(m.params.size());
    std::vector<VARTYPE> types(m.params.size());
    for (size_t i = 0; i < m.params.size(); ++i) {
        VariantInit(&values[i]);
        const ParamShape& p = m.params[i];
        // These parameters are passed as one machine pointer, which a by-reference VARIANT
        // delivers unchanged. Outputs and other pointers get the scratch buffer, so that a body
        // testing for null does not turn back early; interfaces, texts and arrays passed by value
        // get null.
        if (p.pointer || p.kind == Kind::Interface || p.kind == Kind::Bstr || p.kind == Kind::Array) {
            values[i].vt = VT_BYREF | VT_UI1;
            values[i].byref = p.pointer ? scratch : nullptr;
        } else if (p.kind == Kind::Double) {
            values[i].vt = VT_R8;
        } else {
            // On x64 an integer argument takes one eight-byte slot whatever its width, so a zero
            // of VT_I8 serves for booleans, 16-bit and 32-bit integers and enumerations alike.
            values[i].vt = VT_I8;
        }
        types[i] = values[i].vt;
        pointers[i] = &values[i];
    }
    // Set just around the call, so a frame call made at another time cannot be booked on this
    // member.
    current = &seen;
    VARIANT result;
    VariantInit(&result);
    // oVft is the byte offset of the member's slot in the vtable. The returned hr tells whether
    // the call could be made at all, while the member's own HRESULT arrives in result, which is
    // why the two are examined separately.
    const HRESULT hr = DispCallFunc(face.get(), func->oVft, CC_STDCALL, VT_ERROR, static_cast<UINT>(m.params.size()),
                                   types.data(), pointers.data(), &result);
    current = nullptr;
    info->ReleaseFuncDesc(func);
    EXPECT_EQ(hr, S_OK) << m.interfaceName << "::" << m.member << " could not be called";
    // Both conditions matter: a body that reached the frame is built whatever it answers, and a
    // body that did not reach it with another answer stays a finding of CheckRow.
    seen.notBuilt = seen.calls == 0 && result.vt == VT_ERROR && V_ERROR(&result) == E_NOTIMPL;
    return seen;
}

struct Walked {
    MemberShape shape;
    Seen seen;
    const CNode* node;  // the node of the object the member was called on
};

// An object of the walk and its node.
struct Served {
    // The pointer is not counted. The fixture's driver keeps the objects alive for the length of
    // the walk.
    IUnknown* object;
    const CNode* node;
};

// Every interface of the library that has members, walked on the object that answers for it: the
// driver, else its phase. An interface with members that neither serves is a finding of its own.
std::vector<Walked> Walk(ITypeLib* library, const Served& driver, const Served& phase, std::vector<std::string>& unserved)
{
    std::vector<Walked> walked;
    for (UINT t = 0; t < library->GetTypeInfoCount(); ++t) {
        ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(t, info.put()))) continue;
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        // Enumerations, coclasses and dispatch-only types have no vtable members to call this way,
        // and an interface without functions has nothing to walk. The needed attributes are copied
        // out before they are released.
        const bool members = attr->typekind == TKIND_INTERFACE && attr->cFuncs > 0;
        const GUID iid = attr->guid;
        info->ReleaseTypeAttr(attr);
        if (!members) continue;
        const Served* object = nullptr;
        // The driver is asked first, and the phase is asked only if the driver does not answer. An
        // interface that both implement is thus walked on the driver and checked against the
        // driver's node.
        for (const Served* candidate : {&driver, &phase}) {
            ComPtr<IUnknown> face;
            if (!object && SUCCEEDED(candidate->object->QueryInterface(iid, face.put_void()))) object = candidate;
        }
        const std::vector<MemberShape> shapes = MembersOf(info.get());
        if (!object) {
            if (!shapes.empty()) unserved.push_back(shapes.front().interfaceName);
            continue;
        }
        for (WORD i = 0; i < shapes.size(); ++i)
            walked.push_back({shapes[i], CallProbed(object->object, iid, info.get(), shapes[i], i), object->node});
    }
    return walked;
}

std::string Where(const MemberShape& m) { return m.interfaceName + "::" + m.member; }

// Sets up COM, both type libraries and a simulating driver. If a step of SetUp fails, its fatal
// assertion ends the setup and the test body is not run.
class RowWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_HRESULT_SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        std::string path = ZK_TLB;
        // Turns a path with forward slashes into one on drive Z: "/a/b.tlb" becomes "Z:\a\b.tlb".
        // LoadTypeLibEx gets a full path, so its search rules do not come into play.
        for (char& c : path) if (c == '/') c = '\\';
        UniqueBstr file(BstrFromA("Z:" + path));
        // REGKIND_NONE loads the library without registering it, so the test leaves the registry
        // as it was.
        ASSERT_EQ(LoadTypeLibEx(file.get(), REGKIND_NONE, library.put()), S_OK) << path;
        std::string classPath = ZK_CLASS_TLB;
        for (char& c : classPath) if (c == '/') c = '\\';
        UniqueBstr classFile(BstrFromA("Z:" + classPath));
        ASSERT_EQ(LoadTypeLibEx(classFile.get(), REGKIND_NONE, classLibrary.put()), S_OK) << classPath;
        ASSERT_HRESULT_SUCCEEDED(CreateDriverObject(nullptr, IID_IZelkorACPwr, driver.put_void()));
        UniqueBstr resource(SysAllocString(L""));
        UniqueBstr options(SysAllocString(L"Simulate=true"));
        // This must come before the probe is set: with the probe in place the body would hand over
        // its row and not run, leaving the driver uninitialized.
        ASSERT_EQ(driver->Initialize(resource.get(), VARIANT_FALSE, VARIANT_FALSE, options.get()), S_OK);
    }
    void TearDown() override
    {
        // A fatal assertion can leave the test body while the probe is still set, so it is cleared
        // here as well. Otherwise later tests in the same process would have their calls answered
        // by Record.
        Frame::SetProbe(nullptr);
        // The references are dropped by hand because the members' destructors run after TearDown,
        // when CoUninitialize has already been called.
        library.reset();
        classLibrary.reset();
        driver.reset();
        CoUninitialize();
    }
    ComPtr<ITypeLib> library;
    ComPtr<ITypeLib> classLibrary;  // the IVI class interfaces the driver and its phases implement
    ComPtr<IZelkorACPwr> driver;
};

TEST_F(RowWalk, EveryRowFitsItsMemberAndTheEnginesItFeeds)
{
    CDriver& core = DriverOf(driver.get());
    // The first phase stands for the others, as the walk checks the rows of a class and not the
    // state of one phase.
    auto* phases = core.Children("ZelkorACPwrOutputPhase");
    ASSERT_TRUE(phases && !phases->empty());
    const Served onDriver{driver.get(), &core};
    const Served onPhase{phases->front().get(), phases->front().get()};

    Frame::SetProbe(&Record);
    std::vector<std::string> unserved;
    std::vector<Walked> walked = Walk(library.get(), onDriver, onPhase, unserved);
    // The class members not built yet answer E_NOTIMPL and have no row to check.
    size_t notBuilt = 0;
    // The second walk uses the same unserved list, so an interface without an implementer is found
    // in either library. The elements are moved out of the temporary result, which lives as long
    // as the loop.
    for (Walked& w : Walk(classLibrary.get(), onDriver, onPhase, unserved)) {
        if (w.seen.notBuilt) ++notBuilt;
        else walked.push_back(std::move(w));
    }
    Frame::SetProbe(nullptr);
    EXPECT_EQ(notBuilt, 0u) << "every class member is built";
    EXPECT_EQ(unserved, std::vector<std::string>{}) << "interfaces with members that no class serves";
    // Guards against passing for nothing: if the libraries yielded few or no members, the loops
    // below would find no problem.
    ASSERT_GT(walked.size(), 100u) << "the walk reaches the members";

    int problems = 0;
    // The maps point into walked, so nothing may be added to it from here on, as growth would move
    // the elements.
    std::map<std::string, const Walked*> getters, setters;
    for (const Walked& w : walked) {
        for (const std::string& p : CheckRow(w.shape, w.seen)) {
            ADD_FAILURE() << Where(w.shape) << ": " << p;
            ++problems;
        }
        // An interface wired to the wrong layer can still have a fitting row, which is why the
        // node is compared separately. A body that never reached the frame has a null node and is
        // reported here too.
        if (w.seen.node != w.node) {
            ADD_FAILURE() << Where(w.shape) << ": runs on " << (w.seen.node ? "another node" : "no node")
                          << " than the object it was called on";
            ++problems;
        }
        // Dropping the four-character prefix gives get_ACLevel and put_ACLevel the same key, such
        // as "IZelkorACPwrOutputVoltage.ACLevel". A plain method's key is stored in neither map.
        const std::string key = w.shape.interfaceName + "." + w.shape.member.substr(4);
        if (IsGetter(w.shape)) getters[key] = &w;
        else if (w.shape.invoke & INVOKE_PROPERTYPUT) setters[key] = &w;
    }
    for (const auto& [key, put] : setters) {
        auto get = getters.find(key);
        // A property that can only be written has no getter to agree with. One that can only be
        // read does not come up at all, as the loop goes over the setters.
        if (get == getters.end()) continue;
        for (const std::string& p : CheckPair(get->second->shape, get->second->seen, put->shape, put->seen)) {
            ADD_FAILURE() << key << ": " << p;
            ++problems;
        }
    }
    EXPECT_EQ(problems, 0) << "of " << walked.size() << " members";
}

// The checks catch what they are for: rows that do not fit, each against a member of the type
// library's shape.
TEST(RowChecks, RowsThatDoNotFitAreFound)
{
    ParamShape outDouble{.name = "Val", .kind = Kind::Double, .pointer = true, .out = true};
    ParamShape inDouble{.kind = Kind::Double, .in = true};
    // The values 0, 1 and 2 are what makes the default Word(7) in one of the cases fall outside
    // the enumeration.
    ParamShape outMode{.name = "Val", .kind = Kind::Enum, .typeName = "ZelkorACPwrALCModeEnum", .enumValues = {0, 1, 2}, .pointer = true, .out = true};
    ParamShape outShort{.name = "val", .kind = Kind::Int16, .pointer = true, .out = true};
    ParamShape inAddress{.name = "Address", .kind = Kind::Long, .in = true};
    auto get = [](const char* member, ParamShape value) {
        return MemberShape{.interfaceName = "IZelkorACPwrOutputVoltage", .iid = IID_IZelkorACPwrOutputVoltage, .member = member,
                           .invoke = INVOKE_PROPERTYGET, .params = {value}};
    };
    // These exist so that the argument records have addresses to hold. The checks look at the type
    // and the pointer flag and do not read through the addresses.
    static double d = 0;
    static double* pd = &d;
    static long l = 0;
    static short* ps = nullptr;
    const ArgRef doubleOut{&pd, pd, ArgType::Double, true};
    const ArgRef enumOut{&pd, pd, ArgType::Enum, true};
    const ArgRef shortOut{&ps, &d, ArgType::Short, true};
    const ArgRef longIn{&l, nullptr, ArgType::Long, false};
    static SAFEARRAY* values = nullptr;
    static SAFEARRAY** pvalues = &values;
    ParamShape valuesIn{.name = "Values", .kind = Kind::Array, .pointer = true, .in = true, .element = VT_R8};
    const ArgRef arrayIn{&pvalues, pvalues, ArgType::Array, true};
    // A case pairs a shape with a row that misfits it in the way named by what. The rows need not
    // be correct otherwise, because the test looks for one text among the findings.
    struct Case {
        const char* what;
        MemberShape shape;
        MemberRow row;
        std::vector<ArgRef> args;
        const char* problem;  // a text the report holds
    } cases[] = {
        {"a template the engine refuses", get("get_ACLevel", outDouble),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead, .command = "VOLT?%", .response = "%lg",
                .hook = Hook::QueryCommand), {doubleOut}, "fails the format check"},
        {"a float read into a double", get("get_ACLevel", outDouble),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .command = "VOLT?", .response = "%g", .hook = Hook::QueryCommand),
         {doubleOut}, "does not read the double"},
        {"an enum item of another member", get("get_Mode", outMode),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_Mode, .command = "VOLT:MODE?", .response = "%{ZelkorACPwrALCModeEnum}s",
                .hook = Hook::QueryCommand), {enumOut}, "no ZelkorACPwrALCModeEnum words for IZelkorACPwrOutputVoltage.Mode"},
        {"a default of another type", get("get_ACLevel", outDouble),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel, .sim = Sim::CachedRead, .command = "VOLT?", .response = "%lg",
                .hook = Hook::QueryCommand, .simDefault = Word(3)), {doubleOut}, "a simulated default of another type"},
        {"a default outside the enumeration", get("get_ALCMode", outMode),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_ALCMode, .sim = Sim::CachedRead, .command = "VOLT:ALC?",
                .response = "%{ZelkorACPwrALCModeEnum}s", .hook = Hook::QueryCommand, .simDefault = Word(7)),
         {enumOut}, "no value of ZelkorACPwrALCModeEnum"},
        {"a 16-bit value without its mark", get("get_Count", outShort),
         ZK_ROW(IZelkorACPwrOutputVoltage, get_Count, .command = "CNT?", .response = "%hd", .hook = Hook::QueryCommand),
         {shortOut}, "without the 16-bit mark"},
        {"a query with input whose input is missing from the template",
         MemberShape{.interfaceName = "IZelkorACPwrSystem", .iid = IID_IZelkorACPwrSystem, .member = "GetModulesPresent",
                     .params = {inAddress, outShort}},
         ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), Out("val")}, .command = "SYST:CMOD?",
                .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true),
         {longIn, shortOut}, "has 0 item(s) for 1 input(s)"},
        {"a parameter under another name",
         MemberShape{.interfaceName = "IZelkorACPwrSystem", .iid = IID_IZelkorACPwrSystem, .member = "GetModulesPresent",
                     .params = {inAddress, outShort}},
         ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Slot"), Out("VAL")}, .command = "SYST:CMOD? %d",
                .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true),
         {longIn, shortOut}, "parameter 1 named Slot, declared Address"},
        {"a parameter under another direction",
         MemberShape{.interfaceName = "IZelkorACPwrSystem", .iid = IID_IZelkorACPwrSystem, .member = "GetModulesPresent",
                     .params = {inAddress, outShort}},
         ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), InOut("val")}, .command = "SYST:CMOD? %d",
                .response = "%hd", .hook = Hook::QueryCommandWithInput, .int16 = true),
         {longIn, shortOut}, "is in-out, declared out"},
        {"a family unknown to the model table",
         MemberShape{.interfaceName = "IZelkorACPwrOutputVoltage", .iid = IID_IZelkorACPwrOutputVoltage, .member = "put_ACLevel",
                     .invoke = INVOKE_PROPERTYPUT, .params = {inDouble}},
         ZK_ROW(IZelkorACPwrOutputVoltage, put_ACLevel, .command = "VOLT %0.15lg", .familyCommands = {{"Compact e Series", "V %0.15lg"}},
                .hook = Hook::SendCommand),
         {ArgRef{&d, nullptr, ArgType::Double, false}}, "is no family of the model table"},
        {"an own-hook row with no hook", get("get_ACLevel", outDouble), ZK_ROW(IZelkorACPwrOutputVoltage, get_ACLevel),
         {doubleOut}, "passes no hook"},
        {"a number left to the hook that the template carries",
         MemberShape{.interfaceName = "IZelkorACPwrOutputVoltage", .iid = IID_IZelkorACPwrOutputVoltage, .member = "put_ACLevel",
                     .invoke = INVOKE_PROPERTYPUT, .params = {inDouble}},
         ZK_ROW(IZelkorACPwrOutputVoltage, put_ACLevel, .command = "VOLT %0.15lg", .hook = Hook::SendCommand, .anyNumber = {"val"}),
         {ArgRef{&d, nullptr, ArgType::Double, false}}, "the template carries val"},
        {"a number left to the hook that is no double",
         MemberShape{.interfaceName = "IZelkorACPwrSystem", .iid = IID_IZelkorACPwrSystem, .member = "GetModulesPresent",
                     .params = {inAddress, outShort}},
         ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), Out("val")}, .int16 = true,
                .anyNumber = {"Address"}),
         {longIn, shortOut}, "the number left to the hook, Address, is no input double"},
        {"an input array of another element type",
         MemberShape{.interfaceName = "IZelkorACPwrOutputList", .iid = IID_IZelkorACPwrOutputList, .member = "SetVoltageList",
                     .params = {valuesIn}},
         ZK_ROW(IZelkorACPwrOutputList, SetVoltageList, .params = {InArray("*Values", VT_R4)}),
         {arrayIn}, "input array *Values of element type 4, declared 5"},
        {"a pointer left to the hook that is no text or array",
         MemberShape{.interfaceName = "IZelkorACPwrSystem", .iid = IID_IZelkorACPwrSystem, .member = "GetModulesPresent",
                     .params = {inAddress, outShort}},
         ZK_ROW(IZelkorACPwrSystem, GetModulesPresent, .params = {In("Address"), Out("val")}, .int16 = true,
                .anyPointer = {"Address"}),
         {longIn, shortOut}, "the pointer left to the hook, Address, is no input text or array"},
    };
    for (const Case& c : cases) {
        // calls is set to 1 as if the probe had recorded the body once, or CheckRow would stop at
        // its first test and report nothing about the row.
        Seen seen{.row = &c.row, .args = c.args, .ownHook = false, .calls = 1};
        const std::vector<std::string> found = CheckRow(c.shape, seen);
        std::string all;
        for (const std::string& f : found) all += f + "; ";
        EXPECT_NE(all.find(c.problem), std::string::npos) << c.what << ": found " << all;
    }
}

// A getter's query against its setter's template: the header with "?", or, for a setting whose first
// parameter is a fixed word, the header with "?" and that word.
TEST(RowChecks, AQueryMustReadWhatItsSettingSets)
{
    ParamShape outBool{.name = "val", .kind = Kind::Bool, .pointer = true, .out = true};
    ParamShape inBool{.name = "val", .kind = Kind::Bool, .in = true};
    static VARIANT_BOOL b = 0;
    static VARIANT_BOOL* pb = &b;
    // The row is left null because it differs from case to case; the loop fills it in on a copy.
    const Seen putSeen{.row = nullptr, .args = {ArgRef{&b, nullptr, ArgType::Short, false}}, .ownHook = false, .calls = 1};
    const Seen getSeen{.row = nullptr, .args = {ArgRef{&pb, pb, ArgType::Short, true}}, .ownHook = false, .calls = 1};
    const MemberShape get{.interfaceName = "IZelkorACPwrTriggerAcquisition", .iid = IID_IZelkorACPwrTriggerAcquisition,
                          .member = "get_InitContinuousEnabled", .invoke = INVOKE_PROPERTYGET, .params = {outBool}};
    const MemberShape put{.interfaceName = "IZelkorACPwrTriggerAcquisition", .iid = IID_IZelkorACPwrTriggerAcquisition,
                          .member = "put_InitContinuousEnabled", .invoke = INVOKE_PROPERTYPUT, .params = {inBool}};
    struct Case {
        const char* setting;
        const char* query;
        bool fits;
    } cases[] = {
        {"INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s", "INIT:CONT:NAME? ACQ", true},
        {"INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s", "INIT:CONT:NAME? TRAN", false},
        {"INIT:CONT:NAME ACQ,%{VARIANT_BOOL}s", "INIT:CONT:NAME?", false},
        {"OUTP %{VARIANT_BOOL}s", "OUTP?", true},
        {"OUTP %{VARIANT_BOOL}s", "OUTP? %{VARIANT_BOOL}s", false},
        {"OUTP:PROT %{VARIANT_BOOL}s,%{VARIANT_BOOL}s", "OUTP:PROT?", true},
        {"OUTP:PROT %{VARIANT_BOOL}s,%{VARIANT_BOOL}s", "OUTP:PROT? %{VARIANT_BOOL}s", false},
    };
    for (const Case& c : cases) {
        // Everything but the two command texts agrees between the rows: type, cache and hooks. A
        // finding can therefore come from the query comparison alone, which lets the test demand
        // an empty result for the fitting cases.
        const MemberRow getRow = ZK_ROW(IZelkorACPwrTriggerAcquisition, get_InitContinuousEnabled, .sim = Sim::CachedRead,
            .command = c.query, .response = "%{VARIANT_BOOL}s", .hook = Hook::QueryCommand, .simDefault = Word(VARIANT_FALSE));
        const MemberRow putRow = ZK_ROW(IZelkorACPwrTriggerAcquisition, put_InitContinuousEnabled, .sim = Sim::CachedWrite,
            .command = c.setting, .hook = Hook::SendCommand);
        Seen g = getSeen, p = putSeen;
        g.row = &getRow;
        p.row = &putRow;
        const std::vector<std::string> found = CheckPair(get, g, put, p);
        // Checked in both directions: a fitting query must give no finding, and a query for
        // another word, without the word, or with the setting's own items left in it must give
        // one.
        EXPECT_EQ(found.empty(), c.fits) << "\"" << c.query << "\" for \"" << c.setting << "\": " << (found.empty() ? "" : found.front());
    }
}

} // namespace
} // namespace zk::test::module_row_walk
