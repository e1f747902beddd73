// What the avionics suites' rows share. A test step is a method without arguments whose fixed
// command starts a step the instrument runs itself; it sends nothing while simulating. A child
// getter hands out another interface of the same object and works before Initialize.
#pragma once
#include "core/frame.h"
#include "ZelkorACPwr.h"

#define ZK_TEST_STEP(iface, member, text) \
    ::zk::MemberRow{.call = ZK_CALL(iface, member), .command = text, .hook = ::zk::Hook::SendIfNotSimulating}
#define ZK_SUITE_CHILD(iface, member) ::zk::MemberRow{.call = ZK_CALL(iface, member), .checkInitialized = false}
