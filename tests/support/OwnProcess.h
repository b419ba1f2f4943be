#pragma once
// A test that must run where nothing else has run yet (a library refused, a
// module looked for elsewhere): it starts the test binary again on itself
// alone, with `variables` added to the environment, and expects it to pass.
//
//   if (!qEnvironmentVariableIsSet("MY_MARKER")) {
//       velmora::test::expectPassesInOwnProcess({{"MY_MARKER", "1"}});
//       return;
//   }
//   ... the test proper, in the child ...
#include <QString>

#include <utility>
#include <vector>

namespace velmora::test {

void expectPassesInOwnProcess(const std::vector<std::pair<QString, QString>>& variables);

} // namespace velmora::test
