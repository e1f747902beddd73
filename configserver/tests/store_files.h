// Store files for tests: each test writes the XML it needs into a folder of its own under the
// temporary directory and gets the file's Windows path back. Also what a test reads of the error the
// server left on the thread.
#pragma once
#include <string>
#include <string_view>

namespace zk::test {

// Writes text (UTF-8) to <temp>\zk-store-<pid>\<name> and returns the full path.
std::wstring WriteStoreFile(std::wstring_view name, std::string_view text);

// A store with the driver's software module, one asset and sessions built from the parts given.
// modulePart and sessionsPart are inserted as written inside <IviSoftwareModule> and <DriverSessions>.
std::string StoreXml(std::string_view modulePart, std::string_view sessionsPart, std::string_view extra = {});

// The description of the calling thread's COM error object (taking it off the thread); empty when
// there is none.
std::string ThreadErrorDescription();

} // namespace zk::test
