// The simulated source's trigger systems: the transient system's state machine with its settings,
// and the acquisition and synchronizing triggers' settings. The rows that drive them are in
// sim_trigger.cpp.
//
// The transient system goes IDLE -> WTRIG on an initiation ("INIT", "INIT:NAME TRAN", or continuous
// initiation switched on), WTRIG -> BUSY on "TRIG" (at once when its source is IMM), and BUSY -> IDLE
// when the busy time has passed (back to WTRIG while continuous initiation is on); "ABOR" and "*RST"
// return it to IDLE from any state.
#pragma once
#include <chrono>
#include <string>

namespace zk::sim {

enum class TriggerState { Idle, WaitingForTrigger, Busy };

struct TriggerModel {
    using Clock = std::chrono::steady_clock;

    // The settings "*RST" restores; the words are stored in their short forms.
    struct Settings {
        std::string transientSource = "BUS";
        std::string synchronousSource = "PHAS";
        std::string acquisitionSource = "BUS";
        std::string phaseSynchronization = "NONE";
        bool transientContinuous = false;
        bool acquisitionContinuous = false;
        double delay = 0.0;
        double synchronousPhase = 0.0;
    } settings;

    TriggerState state = TriggerState::Idle;
    Clock::time_point busyEnd{};
    // Set from the test side; "*RST" keeps them.
    unsigned busyMs = 0;
    bool longWords = false;
};

} // namespace zk::sim
