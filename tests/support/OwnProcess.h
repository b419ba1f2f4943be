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
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace velmora::test {

void expectPassesInOwnProcess(const std::vector<std::pair<QString, QString>>& variables);

// The same on a virtual X server of the test's own (Xvfb, a screen of
// `screen`), with `childMarker` set in the child; skipped without Xvfb.
void expectPassesOnOwnXServer(QSize screen, const QString& childMarker);

} // namespace velmora::test
