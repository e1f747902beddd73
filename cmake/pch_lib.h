// The headers nearly every unit of the driver's layers parses: the system's COM and OLE declarations
// and the standard library. Parsed once per build into a precompiled header. It holds nothing of the
// project's own, so no edit of ours, the type library included, rebuilds it.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
