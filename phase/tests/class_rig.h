// What the class tests share: a phase object by name, another interface of an object, and the
// scripted instrument's replies for a member's queries.
#pragma once
#include "output/tests/output_rig.h"
#include "IviACPwrTypeLib.h"
#include <string>
#include <vector>

namespace zk::test {

using Lines = std::vector<std::string>;

// An interface of an object, or a failed test.
template <class I>
ComPtr<I> Face(IUnknown* object)
{
    ComPtr<I> face;
    EXPECT_EQ(object ? object->QueryInterface(__uuidof(I), face.put_void()) : E_POINTER, S_OK);
    return face;
}

// A phase object of the driver by its name, through the collection; the driver itself for "".
inline ComPtr<IUnknown> ObjectNamed(IUnknown* driver, const char* name)
{
    if (!*name) return ComPtr<IUnknown>(driver);
    ComPtr<IIviACPwrOutputPhases> phases = Face<IIviACPwrOutputPhases>(driver);
    ComPtr<IIviACPwrOutputPhase> phase;
    UniqueBstr text(BstrFromA(name));
    EXPECT_EQ(phases ? phases->get_Item(text.get(), phase.put()) : E_NOINTERFACE, S_OK) << name << ": " << TakeErrorDescription();
    return ComPtr<IUnknown>(phase.get());
}

// The instrument's replies, queued in order.
inline void Replies(Instrument& instrument, const Lines& replies)
{
    for (const std::string& r : replies) instrument.QueueReply(r + "\n");
}

} // namespace zk::test
