// Times the page's load in JavaScriptCore the way the show runner makes it:
// the runner's own prelude, then each script in the document's order, then
// the load event and the first ticks of the loop. Prints one line of JSON.
//
//   load WEB_DIR SCRIPT... [--after SCRIPT CODE]... [--ticks N]
//
// Code given with --after runs right after that script (to wrap or time a
// function the later scripts call); it can report with console.log, which
// goes to stderr here.
#include <jsc/jsc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../../host/platform/linux/runner_prelude.h"

namespace {

using Clock = std::chrono::steady_clock;
// Zero point for both the now() given to the page and the times passed to tick, so the two stay on
// one scale.
const Clock::time_point kStart = Clock::now();

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Lets unique_ptr drop the one GObject reference it owns; unique_ptr skips the deleter for null.
struct Unref {
  void operator()(gpointer p) const { g_object_unref(p); }
};
template <class T>
using Ptr = std::unique_ptr<T, Unref>;

double jsNow(gpointer) { return msSince(kStart); }
void jsLog(double, const char* text, gpointer) { std::fprintf(stderr, "%s\n", text); }
// Ignores what is put and only counts the call; count is the user data given at registration, the
// address of main's putCount.
void jsPut(JSCValue*, double, double, double, double, double, double, const char*, const char*,
           const char*, gpointer count) {
  ++*static_cast<int*>(count);
}

// Returns the bytes unchanged, or an empty string if the file can't be opened.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs code for its side effects and drops its value. A thrown exception stays on the context, so
// it is reported to stderr and cleared here, and false tells main to stop. The uri labels the code
// in that report.
bool evaluate(JSCContext* c, const std::string& code, const std::string& uri) {
  Ptr<JSCValue> v(jsc_context_evaluate_with_source_uri(c, code.c_str(), -1, uri.c_str(), 1));
  if (JSCException* e = jsc_context_get_exception(c)) {
    char* text = jsc_exception_report(e);
    std::fprintf(stderr, "%s\n", text);
    g_free(text);
    jsc_context_clear_exception(c);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: load WEB_DIR SCRIPT... [--after SCRIPT CODE]... [--ticks N]\n");
    return 2;
  }
  const std::string web = argv[1];
  std::vector<std::string> scripts;
  std::map<std::string, std::string> after;
  int ticks = 3;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--after" && i + 2 < argc) {
      // Repeated --after options for one script add up in command-line order; the newline keeps a
      // trailing // comment from swallowing the next piece.
      after[argv[i + 1]] += std::string(argv[i + 2]) + "\n";
      i += 2;
    } else if (a == "--ticks" && i + 1 < argc) {
      ticks = std::atoi(argv[++i]);
    } else {
      scripts.push_back(a);
    }
  }
  // Reading everything before the first clock starts keeps disk time out of the figures.
  std::vector<std::string> texts;
  for (const std::string& s : scripts) texts.push_back(readFile(web + "/" + s));

  const Clock::time_point t0 = Clock::now();
  Ptr<JSCVirtualMachine> vm(jsc_virtual_machine_new());
  Ptr<JSCContext> context(jsc_context_new_with_virtual_machine(vm.get()));
  JSCContext* c = context.get();
  int putCount = 0;
  Ptr<JSCValue> host(jsc_value_new_object(c, nullptr, nullptr));
  // The object takes its own reference to the value, so the one from creation is released here.
  auto set = [&](const char* name, JSCValue* v) {
    jsc_value_object_set_property(host.get(), name, v);
    g_object_unref(v);
  };
  set("now",
      jsc_value_new_function(c, "now", G_CALLBACK(jsNow), nullptr, nullptr, G_TYPE_DOUBLE, 0));
  set("log", jsc_value_new_function(c, "log", G_CALLBACK(jsLog), nullptr, nullptr, G_TYPE_NONE, 2,
                                    G_TYPE_DOUBLE, G_TYPE_STRING));
  set("put", jsc_value_new_function(c, "put", G_CALLBACK(jsPut), &putCount, nullptr, G_TYPE_NONE,
                                    10, JSC_TYPE_VALUE, G_TYPE_DOUBLE, G_TYPE_DOUBLE, G_TYPE_DOUBLE,
                                    G_TYPE_DOUBLE, G_TYPE_DOUBLE, G_TYPE_DOUBLE, G_TYPE_STRING,
                                    G_TYPE_STRING, G_TYPE_STRING));
  set("search", jsc_value_new_string(c, ""));
  set("width", jsc_value_new_number(c, 1920));
  set("height", jsc_value_new_number(c, 1080));
  Ptr<JSCValue> prelude(
      jsc_context_evaluate_with_source_uri(c, vl::linux_backend::kRunnerPrelude, -1, "prelude", 1));
  // The prelude evaluates to a function; calling it with host returns the object whose loaded and
  // tick are used below.
  Ptr<JSCValue> api(
      jsc_value_function_call(prelude.get(), JSC_TYPE_VALUE, host.get(), G_TYPE_NONE));
  if (!api || !jsc_value_is_object(api.get())) return 1;
  const double setupMs = msSince(t0);

  std::printf("{\"setup\":%.3f,\"scripts\":{", setupMs);
  const Clock::time_point t1 = Clock::now();
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const Clock::time_point t = Clock::now();
    if (!evaluate(c, texts[i], scripts[i])) return 1;
    // The time is taken before any --after code runs, so that code counts only in allScripts.
    // Scripts of 4 and 6 ms with 5 ms of added code between them give an allScripts of about 15.
    std::printf("%s\"%s\":%.3f", i ? "," : "", scripts[i].c_str(), msSince(t));
    // Matched by the exact name given on the command line; code for a name not listed as a script
    // never runs.
    if (auto it = after.find(scripts[i]); it != after.end())
      if (!evaluate(c, it->second, "after:" + scripts[i])) return 1;
  }
  std::printf("},\"allScripts\":%.3f", msSince(t1));
  {
    const Clock::time_point t = Clock::now();
    Ptr<JSCValue> loaded(jsc_value_object_get_property(api.get(), "loaded"));
    Ptr<JSCValue> none(jsc_value_function_call(loaded.get(), G_TYPE_NONE));
    std::printf(",\"loaded\":%.3f", msSince(t));
  }
  Ptr<JSCValue> tick(jsc_value_object_get_property(api.get(), "tick"));
  std::printf(",\"ticks\":[");
  for (int i = 0; i < ticks; ++i) {
    const Clock::time_point t = Clock::now();
    // Ticks run back to back without sleeping, so i * 17.0 moves the page's time forward instead:
    // starting at 500 ms, three ticks get roughly 500, 517 and 534, plus the time really spent.
    // With zero ticks the array stays empty.
    Ptr<JSCValue> next(jsc_value_function_call(
        tick.get(), G_TYPE_DOUBLE, msSince(kStart) + i * 17.0, G_TYPE_BOOLEAN, TRUE, G_TYPE_NONE));
    std::printf("%s%.3f", i ? "," : "", msSince(t));
  }
  // The count covers the scripts, the load event and the ticks together.
  std::printf("],\"puts\":%d}\n", putCount);
  return 0;
}
