// When a failed page process reloads, waits, or gives up the saver.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "reload_rule.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Action = ReloadRule::Action;

// Each case: reports at seconds after t0 ('x' the process died, 'u' it hangs)
// and the action the rule gives each, under the saver's own limits.
TEST(ReloadRule, DeathsReloadAtOnceHangsOnlyOnceTheyLastAndTheThirdEndGivesUp) {
  // atS counts from t0, not from the report before it.
  struct Report {
    char kind;
    int atS;
    Action want;
  };
  // In the busy machine case the hang seen at 0 and 5 reloads, as does the one at 10 and 15; the
  // one at 20 and 25 is the third end within 60 s, so GiveUp takes the place of Reload. Wait
  // answers do not count as ends. In the spread-out deaths three in a row span 62 s, just over the
  // minute. Reports 20 s apart do not add up to one hang, although 20 is more than 5.
  const struct {
    const char* what;
    std::vector<Report> reports;
  } cases[] = {
      {"a death reloads at once", {{'x', 0, Action::Reload}}},
      {"the third death within a minute gives up",
       {{'x', 0, Action::Reload}, {'x', 20, Action::Reload}, {'x', 59, Action::GiveUp}}},
      {"three deaths spread over more than a minute never do",
       {{'x', 0, Action::Reload},
        {'x', 31, Action::Reload},
        {'x', 62, Action::Reload},
        {'x', 93, Action::Reload}}},
      {"a hang's first reports wait; it reloads once it has lasted 5 s",
       {{'u', 0, Action::Wait}, {'u', 3, Action::Wait}, {'u', 5, Action::Reload}}},
      {"after that reload a new hang waits its own 5 s",
       {{'u', 0, Action::Wait},
        {'u', 5, Action::Reload},
        {'u', 8, Action::Wait},
        {'u', 12, Action::Wait},
        {'u', 13, Action::Reload}}},
      {"reports 20 s apart are separate short hangs: never a reload",
       {{'u', 0, Action::Wait},
        {'u', 20, Action::Wait},
        {'u', 40, Action::Wait},
        {'u', 60, Action::Wait}}},
      {"a busy machine: hangs of 5 s reload, and the third within a minute gives up",
       {{'u', 0, Action::Wait},
        {'u', 5, Action::Reload},
        {'u', 10, Action::Wait},
        {'u', 15, Action::Reload},
        {'u', 20, Action::Wait},
        {'u', 25, Action::GiveUp}}},
      {"deaths and hangs count together",
       {{'x', 0, Action::Reload},
        {'u', 1, Action::Wait},
        {'u', 6, Action::Reload},
        {'x', 7, Action::GiveUp}}},
      {"a death ends a hang: the next report starts a new one",
       {{'u', 0, Action::Wait},
        {'x', 4, Action::Reload},
        {'u', 5, Action::Wait},
        {'u', 9, Action::Wait},
        {'u', 10, Action::Reload}}},
  };
  const auto t0 = std::chrono::steady_clock::time_point{} + 1h;
  for (const auto& c : cases) {
    // The rule remembers earlier reports, so a case starts with a fresh one and its reports must
    // run in order.
    ReloadRule rule = saverReloadRule();
    for (const auto& r : c.reports) {
      const auto at = t0 + std::chrono::seconds(r.atS);
      // A kind other than 'x' is passed on as a hang report.
      const Action got = r.kind == 'x' ? rule.exited(at) : rule.unresponsive(at);
      EXPECT_EQ(got, r.want) << c.what << ": '" << r.kind << "' at " << r.atS << " s";
    }
  }
}

}  // namespace
}  // namespace vl
