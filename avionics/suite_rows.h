// What the avionics suites' rows share. A test step is a method without arguments whose fixed
// command starts a step the instrument runs itself; it sends nothing while simulating. A child
// getter hands out another interface of the same object and works before Initialize.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr/types.h"

#define ZK_TEST_STEP(iface, member, text) \
    ZK_ROW(iface, member, .command = text, .hook = ::zk::Hook::SendIfNotSimulating)
#define ZK_SUITE_CHILD(iface, member) ZK_ROW(iface, member, .checkInitialized = false)
