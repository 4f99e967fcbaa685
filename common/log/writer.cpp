// The writers are used with std::mutex only: compile them once here.
#include "common/log/writer.h"

namespace common::log::writer {

template class base_interface<std::mutex>;
template class buffered<std::mutex>;
template class mux<std::mutex>;
template class ostream<std::mutex>;

}  // namespace common::log::writer
