#pragma once

namespace batchconv::startup {

/** What a press of Enter does: convert the one source, convert the list, or only close. */
enum class JobKind { SingleFile, List, None };

} // namespace batchconv::startup
