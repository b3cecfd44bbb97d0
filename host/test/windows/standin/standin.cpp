// A stand-in for WebView2Loader.dll and the runtime behind it, for the wine
// tests: it exports the loader's two entry points the program calls and
// implements, over the SDK's own header (its C interface), the few methods
// of the environment, controller, view and settings objects the program
// uses. Every other method answers E_NOTIMPL. Like the runtime, it delivers
// every completion later, through the calling thread's message loop (timers
// of a message-only window, which any loop on that thread dispatches,
// including a message box's).
//
// Driven by two environment variables:
//   VL_STANDIN_LOG  a file that gets one line per event ("what<TAB>text",
//                   line feeds in text written as \n), appended
//   VL_STANDIN      comma-separated settings:
//     delay=MS            the environment's completion comes MS later (50)
//     missing             no runtime: the version query fails
//     fail=environment    the environment's creation completes with E_FAIL
//     fail=controller     the controller's creation completes with E_FAIL
//     processfailed=KIND  300 ms after the first navigation, the
//                         ProcessFailed event with that kind; failtimes=N
//                         times (1), failevery=MS apart (1000), as the
//                         runtime repeats a hang's report while it lasts
//     messages=FILE       from a second after the first navigation or
//                         content, each line of FILE as a web message,
//                         200 ms apart (messagegap=MS); a line that starts
//                         with a quote is a JSON string, so that a message
//                         can hold any UTF-16 unit (a lone surrogate, a NUL)
//
// As the runtime does, it refuses an environment (ERROR_INVALID_STATE) in a
// user-data folder whose browser process another process started with other
// options, here its DPI awareness, while that process lives.
//
// At unload it logs "live N": the objects it handed out that are still
// referenced.
#define CINTERFACE
#define COBJMACROS
#include <windows.h>
// after windows.h
#include <winhttp.h>

#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "WebView2.h"

namespace {

// ------------------------------------------------------------- the log

std::string utf8(const wchar_t* text) {
  // A null pointer gives an empty string, so callers can log optional arguments unchecked.
  if (!text) return {};
  // With length -1 the count includes the terminator: "Ole" gives n = 4 and a string of 3. The
  // second call writes that terminator onto the string's own.
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

// The reverse of utf8(), with the same sizing. Text after an embedded zero is dropped, because the
// length is taken up to the first one.
std::wstring wide(const std::string& text) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring out(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), n);
  return out;
}

// Makes an unset variable and an empty one look the same, which the callers count on.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Opens, appends and closes for each event, so the lines already written survive a crash and a
// test can read the file while the program runs. Without a path, or when the file can't be opened,
// the event is dropped silently.
void log(const std::string& what, const std::string& text = {}) {
  const std::string path = env("VL_STANDIN_LOG");
  if (path.empty()) return;
  // The line is built whole and written in one call. The tab is there even when the text is empty.
  std::string line = what + "\t";
  for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  line += "\n";
  HANDLE f = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(f);
}

// VL_STANDIN's value for key; "" when absent, "1" for a bare key.
std::string setting(const std::string& key) {
  const std::string all = env("VL_STANDIN");
  size_t start = 0;
  // The comparison is <= so that an empty last item is still looked at. The loop ends because
  // start passes the size after the last item.
  while (start <= all.size()) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    const size_t eq = item.find('=');
    // The first match wins. With "delay=200,missing", the key "delay" gives "200" and "missing",
    // having no equals sign, gives "1". A value can't contain a comma.
    if (item.substr(0, eq) == key) return eq == std::string::npos ? "1" : item.substr(eq + 1);
    start = end + 1;
  }
  return {};
}

// The fallback applies when the key is absent or its value empty. Text that is no number reads as
// 0, and a bare key as 1.
int settingNumber(const std::string& key, int fallback) {
  const std::string v = setting(key);
  return v.empty() ? fallback : std::atoi(v.c_str());
}

// ------------------------------------------------- later, through the loop

std::map<UINT_PTR, std::function<void()>> pending;
// Starts at 1 because a window's timer needs a nonzero identifier. The number is also the task's
// key in pending.
UINT_PTR nextTimer = 1;
HWND pumpWindow = nullptr;

// Runs a task once when its timer fires. It works inside whichever loop dispatches the message, so
// tasks can nest when one of them opens a message box.
LRESULT CALLBACK pumpProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER) {
    // Windows timers repeat until killed. This comes before the task, which may itself run a
    // message loop and would otherwise see the timer again.
    KillTimer(w, wp);
    auto it = pending.find(wp);
    if (it != pending.end()) {
      // The task leaves the map before it runs, because it may call later() and change the map.
      // What it captured is released when fn goes out of scope.
      auto fn = std::move(it->second);
      pending.erase(it);
      fn();
    }
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// Queues fn to run after at least ms milliseconds. The window is made on the first call and
// belongs to that thread, whose message loop then has to run for tasks to fire.
void later(DWORD ms, std::function<void()> fn) {
  if (!pumpWindow) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = pumpProc;
    wc.lpszClassName = L"VlStandInPump";
    RegisterClassW(&wc);
    pumpWindow = CreateWindowExW(0, L"VlStandInPump", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
  }
  const UINT_PTR id = nextTimer++;
  // The task is stored before the timer starts, so a tick always has something to find.
  pending[id] = std::move(fn);
  SetTimer(pumpWindow, id, ms, nullptr);
}

// ------------------------------------------------------------ COM objects

LONG live = 0;

// Fills the unused slots of every table. It touches no argument, not even an out pointer.
HRESULT STDMETHODCALLTYPE notImplemented() { return E_NOTIMPL; }

// A vtable of type V whose every slot answers E_NOTIMPL until set. Calling
// a function through a slot of another signature is sound here: on x64 the
// caller owns its arguments, and the stub reads none.
template <class V>
V* blankTable() {
  // The C form of an interface table holds only function pointers, so its size gives the slot
  // count. The array is never freed: each make function keeps its table in a static and shares it
  // between objects.
  constexpr size_t n = sizeof(V) / sizeof(void*);
  auto** slots = new void*[n];
  for (size_t i = 0; i < n; ++i) slots[i] = reinterpret_cast<void*>(&notImplemented);
  return reinterpret_cast<V*>(slots);
}

// Every object: its table first, as COM wants, then its count and the IIDs
// it answers to.
// (No virtual function: the table must be the object's first word.)
struct Object {
  // COM callers read this word to find the methods, so it must stay the first member and derived
  // types may only add data after it.
  void* table;
  LONG refs;
  std::vector<const IID*> iids;
  // Deletes the object as its real type, which the base alone can't do without a virtual
  // destructor. Set by make().
  void (*destroy)(Object*);
};

template <class T>
T* self(void* p) {
  // Goes through Object first because the interface pointer is the address of that base. There is
  // no check: T must be the type that make() created.
  return static_cast<T*>(reinterpret_cast<Object*>(p));
}

// All the listed interfaces share one pointer and one table. That works because each later version
// of an interface starts with the slots of the earlier one. Success adds a reference that the
// caller must release.
HRESULT STDMETHODCALLTYPE queryInterface(void* p, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  auto* o = reinterpret_cast<Object*>(p);
  bool known = IsEqualIID(iid, IID_IUnknown);
  for (const IID* i : o->iids) known = known || IsEqualIID(iid, *i);
  if (!known) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  InterlockedIncrement(&o->refs);
  *out = p;
  return S_OK;
}

ULONG STDMETHODCALLTYPE addRef(void* p) {
  return static_cast<ULONG>(InterlockedIncrement(&reinterpret_cast<Object*>(p)->refs));
}

ULONG STDMETHODCALLTYPE release(void* p) {
  auto* o = reinterpret_cast<Object*>(p);
  const LONG n = InterlockedDecrement(&o->refs);
  // The object is gone after destroy, so the result comes from the local n and not from o->refs.
  if (n == 0) {
    o->destroy(o);
    --live;
  }
  return static_cast<ULONG>(n);
}

template <class V>
void setUnknown(V* t) {
  t->QueryInterface = reinterpret_cast<decltype(t->QueryInterface)>(&queryInterface);
  t->AddRef = reinterpret_cast<decltype(t->AddRef)>(&addRef);
  t->Release = reinterpret_cast<decltype(t->Release)>(&release);
}

// Returns an object with one reference, which belongs to the caller. Code that hands it over as an
// out value passes that reference on; code that lends it to a callback releases it afterwards.
template <class T>
T* make(void* table, std::vector<const IID*> iids) {
  T* o = new T();
  // The lambda has no captures, so it converts to the plain function pointer, yet it still knows
  // T.
  o->destroy = [](Object* x) { delete static_cast<T*>(x); };
  o->table = table;
  o->refs = 1;
  o->iids = std::move(iids);
  ++live;
  return o;
}

// The object's interface pointer, as handed to the program.
template <class I>
I* iface(Object* o) {
  // Only a cast: it adds no reference.
  return reinterpret_cast<I*>(o);
}

// A reference held by a task that waits for the loop; dropped with the task
// if it never runs.
template <class T>
std::shared_ptr<T> hold(T* o) {
  // A std::function must be copyable, so the task captures a shared_ptr. Its copies share this one
  // COM reference, which the deleter gives back with the last of them.
  addRef(o);
  return std::shared_ptr<T>(o, [](T* x) { release(x); });
}

// The same for the program's handlers, which are reached through their own table since they are
// not built on Object.
template <class H>
std::shared_ptr<H> holdHandler(H* h) {
  h->lpVtbl->AddRef(h);
  return std::shared_ptr<H>(h, [](H* x) { x->lpVtbl->Release(x); });
}

// ----------------------------------------------------------- event args

struct MessageArgs : Object {
  std::wstring text;
};

// Hands out a copy in COM task memory, which the caller frees. The extra character is for the
// terminator, which is copied along.
HRESULT STDMETHODCALLTYPE messageAsString(void* p, LPWSTR* out) {
  const std::wstring& t = self<MessageArgs>(p)->text;
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((t.size() + 1) * sizeof(wchar_t)));
  std::wmemcpy(*out, t.c_str(), t.size() + 1);
  return S_OK;
}

MessageArgs* makeMessageArgs(const std::wstring& text) {
  // The table is filled on the first call and then shared by all message objects, as in the other
  // make functions.
  static auto* t = [] {
    auto* v = blankTable<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    setUnknown(v);
    v->TryGetWebMessageAsString =
        reinterpret_cast<decltype(v->TryGetWebMessageAsString)>(&messageAsString);
    return v;
  }();
  auto* a = make<MessageArgs>(t, {&IID_ICoreWebView2WebMessageReceivedEventArgs});
  a->text = text;
  return a;
}

struct FailedArgs : Object {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
};

HRESULT STDMETHODCALLTYPE failedKind(void* p, COREWEBVIEW2_PROCESS_FAILED_KIND* out) {
  *out = self<FailedArgs>(p)->kind;
  return S_OK;
}

// The kind is passed through as a plain number, so a test can ask for one that the header does not
// name.
FailedArgs* makeFailedArgs(int kind) {
  static auto* t = [] {
    auto* v = blankTable<ICoreWebView2ProcessFailedEventArgsVtbl>();
    setUnknown(v);
    v->get_ProcessFailedKind = reinterpret_cast<decltype(v->get_ProcessFailedKind)>(&failedKind);
    return v;
  }();
  auto* a = make<FailedArgs>(t, {&IID_ICoreWebView2ProcessFailedEventArgs});
  a->kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(kind);
  return a;
}

// -------------------------------------------------------------- settings

struct Settings : Object {};

// The value is logged as it came and kept nowhere, so there is nothing to read back.
HRESULT STDMETHODCALLTYPE putDevTools(void*, BOOL v) {
  log("setting", "devtools " + std::to_string(v));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putContextMenus(void*, BOOL v) {
  log("setting", "contextmenus " + std::to_string(v));
  return S_OK;
}
HRESULT STDMETHODCALLTYPE putAcceleratorKeys(void*, BOOL v) {
  log("setting", "browserkeys " + std::to_string(v));
  return S_OK;
}
// Accepts the status bar and zoom settings without a log line. They need an entry because a blank
// slot would report failure to the program.
HRESULT STDMETHODCALLTYPE putOther(void*, BOOL) { return S_OK; }

Settings* makeSettings() {
  static auto* t = [] {
    // The newest table serves the two older interfaces as well, whose slots it begins with.
    auto* v = blankTable<ICoreWebView2Settings3Vtbl>();
    setUnknown(v);
    v->put_AreDevToolsEnabled = reinterpret_cast<decltype(v->put_AreDevToolsEnabled)>(&putDevTools);
    v->put_AreDefaultContextMenusEnabled =
        reinterpret_cast<decltype(v->put_AreDefaultContextMenusEnabled)>(&putContextMenus);
    v->put_AreBrowserAcceleratorKeysEnabled =
        reinterpret_cast<decltype(v->put_AreBrowserAcceleratorKeysEnabled)>(&putAcceleratorKeys);
    v->put_IsStatusBarEnabled = reinterpret_cast<decltype(v->put_IsStatusBarEnabled)>(&putOther);
    v->put_IsZoomControlEnabled =
        reinterpret_cast<decltype(v->put_IsZoomControlEnabled)>(&putOther);
    return v;
  }();
  return make<Settings>(
      t, {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3});
}

// ------------------------------------------------------------------ view

struct View : Object {
  // Set when the controller closes. Tasks may keep the view alive beyond that, so they check this
  // flag before acting.
  bool closed = false;
  bool started = false;  // the first navigation's follow-ups are scheduled
  std::wstring url;
  // Each handler here carries one reference, taken on adding and returned on removal or in
  // dropHandlers().
  std::map<INT64, ICoreWebView2WebMessageReceivedEventHandler*> messageHandlers;
  std::map<INT64, ICoreWebView2ProcessFailedEventHandler*> failedHandlers;
  // Shared by both maps, so no token is used twice within a view, and 0 is never given out.
  INT64 nextToken = 1;
  ~View() { dropHandlers(); }
  // Clearing the maps makes a second call harmless: closing calls this first, and the destructor
  // calls it again.
  void dropHandlers() {
    for (auto& [token, h] : messageHandlers) h->lpVtbl->Release(h);
    for (auto& [token, h] : failedHandlers) h->lpVtbl->Release(h);
    messageHandlers.clear();
    failedHandlers.clear();
  }
};

// The address's answer: its status, and the document's title.
void fetch(const std::wstring& url) {
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  wchar_t host[256] = {}, path[2048] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  // The two buffers receive the host and path. An address that doesn't parse, or doesn't fit them,
  // is logged and not requested.
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
    log("fetched", "unreadable address");
    return;
  }
  HINTERNET session = WinHttpOpen(L"VlStandIn", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0);
  // Each step is skipped when the one before it gave null, so any failure ends in the same log
  // line with status 0 and an empty title.
  HINTERNET connection = session ? WinHttpConnect(session, host, parts.nPort, 0) : nullptr;
  HINTERNET request = connection
                          ? WinHttpOpenRequest(connection, L"GET", path, nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0)
                          : nullptr;
  DWORD status = 0, size = sizeof status;
  std::string body;
  if (request && WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0) &&
      WinHttpReceiveResponse(request, nullptr)) {
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    char buffer[4096];
    DWORD got = 0;
    // A successful read of zero bytes marks the end of the body.
    while (WinHttpReadData(request, buffer, sizeof buffer, &got) && got > 0)
      body.append(buffer, got);
  }
  std::string title;
  const size_t a = body.find("<title>"), b = body.find("</title>");
  // 7 is the length of "<title>". For "<title>Hi</title>", a is 0 and b is 9, so 2 characters are
  // taken from position 7.
  if (a != std::string::npos && b != std::string::npos && b > a)
    title = body.substr(a + 7, b - a - 7);
  log("fetched", std::to_string(status) + " " + title);
  if (request) WinHttpCloseHandle(request);
  if (connection) WinHttpCloseHandle(connection);
  if (session) WinHttpCloseHandle(session);
}

void deliverMessage(View* v, const std::wstring& text) {
  if (v->closed) return;
  // Loops over a copy because a handler may add or remove handlers while it runs.
  auto handlers = v->messageHandlers;
  for (auto& [token, h] : handlers) {
    MessageArgs* args = makeMessageArgs(text);
    // Keeps the handler alive during its own call, even if it removes itself there.
    h->lpVtbl->AddRef(h);
    h->lpVtbl->Invoke(h, iface<ICoreWebView2>(v),
                      iface<ICoreWebView2WebMessageReceivedEventArgs>(args));
    h->lpVtbl->Release(h);
    // Gives back the creator's reference, so the arguments outlive the call only if the handler
    // took its own.
    release(args);
  }
}

// The UTF-16 units of a JSON string literal ("..." with its escapes), each
// \uXXXX as the one unit it names; the UTF-8 between escapes as it reads.
std::wstring jsonString(const std::string& quoted) {
  std::wstring out;
  std::string plain;
  const auto flush = [&] {
    out += wide(plain);
    plain.clear();
  };
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] != '\\' || i + 2 >= quoted.size()) {
      plain += quoted[i];
      continue;
    }
    flush();
    const char e = quoted[++i];
    if (e == 'u' && i + 4 < quoted.size()) {
      out += static_cast<wchar_t>(std::stoul(quoted.substr(i + 1, 4), nullptr, 16));
      i += 4;
    } else {
      out += e == 'n'   ? L'\n'
             : e == 't' ? L'\t'
             : e == 'r' ? L'\r'
             : e == 'b' ? L'\b'
             : e == 'f' ? L'\f'
                        : static_cast<wchar_t>(e);
    }
  }
  flush();
  return out;
}

// What the settings ask for once the first document is there.
void afterFirstDocument(View* v) {
  if (v->started) return;
  v->started = true;
  const int kind = settingNumber("processfailed", -1);
  const int times = settingNumber("failtimes", 1);
  const int every = settingNumber("failevery", 1000);
  for (int i = 0; kind >= 0 && i < times; ++i) {
    later(static_cast<DWORD>(300 + i * every), [v = hold(v), kind] {
      if (!v->closed) {
        log("processfailed", std::to_string(kind));
        auto handlers = v->failedHandlers;
        for (auto& [token, h] : handlers) {
          FailedArgs* args = makeFailedArgs(kind);
          h->lpVtbl->Invoke(h, iface<ICoreWebView2>(v.get()),
                            iface<ICoreWebView2ProcessFailedEventArgs>(args));
          release(args);
        }
      }
    });
  }
  const std::string file = setting("messages");
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    const DWORD gap = static_cast<DWORD>(settingNumber("messagegap", 200));
    DWORD at = 1000;
    for (std::string line; std::getline(in, line); at += gap) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::wstring text = line.size() >= 2 && line.front() == '"' ? jsonString(line) : wide(line);
      later(at, [v = hold(v), text = std::move(text)] { deliverMessage(v.get(), text); });
    }
  }
}

// Each call makes a new object, which is enough because settings hold no state. Its first
// reference goes to the caller.
HRESULT STDMETHODCALLTYPE viewSettings(void*, ICoreWebView2Settings** out) {
  *out = iface<ICoreWebView2Settings>(makeSettings());
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewNavigate(void* p, LPCWSTR url) {
  View* v = self<View>(p);
  if (v->closed) return E_UNEXPECTED;
  log("navigate", utf8(url));
  v->url = url;
  // The hold keeps the view alive until the timer fires, but the program may have closed it by
  // then, hence the check inside.
  later(50, [v = hold(v)] {
    if (!v->closed) {
      fetch(v->url);
      afterFirstDocument(v.get());
    }
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewNavigateToString(void* p, LPCWSTR html) {
  View* v = self<View>(p);
  if (v->closed) return E_UNEXPECTED;
  // The line of the document's script that carries the options.
  const std::string doc = utf8(html);
  const size_t at = doc.find("var s=");
  // Logs from "var s=" to the end of that line, or to the end of the document when no line feed
  // follows. A document without the marker logs an empty text.
  log("content", at == std::string::npos ? "" : doc.substr(at, doc.find('\n', at) - at));
  later(50, [v = hold(v)] {
    if (!v->closed) afterFirstDocument(v.get());
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewReload(void* p) {
  View* v = self<View>(p);
  log("reload", utf8(v->url.c_str()));
  later(50, [v = hold(v)] {
    // A view that has only shown string content has no address, so its reload is logged but
    // fetches nothing.
    if (!v->closed && !v->url.empty()) fetch(v->url);
  });
  return S_OK;
}

// The script is logged, never run. The handler is optional, and the script's identifier is the
// same "1" each time.
HRESULT STDMETHODCALLTYPE viewAddScript(
    void* p, LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* h) {
  View* v = self<View>(p);
  log("script", utf8(script));
  if (!h) return S_OK;
  later(20, [v = hold(v), h = holdHandler(h)] {
    // A view closed during the 20 ms still gets its completion, with E_ABORT, so the program isn't
    // left waiting.
    h->lpVtbl->Invoke(h.get(), v->closed ? E_ABORT : S_OK, L"1");
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewExecute(void* p, LPCWSTR script,
                                      ICoreWebView2ExecuteScriptCompletedHandler* h) {
  log("execute", utf8(script));
  if (!h) return S_OK;
  View* v = self<View>(p);
  // Answers every script with "null", the JSON text for no result, and does so even if the view
  // has closed.
  later(20, [v = hold(v), h = holdHandler(h)] { h->lpVtbl->Invoke(h.get(), S_OK, L"null"); });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewAddMessage(void* p, ICoreWebView2WebMessageReceivedEventHandler* h,
                                         EventRegistrationToken* token) {
  View* v = self<View>(p);
  h->lpVtbl->AddRef(h);
  token->value = v->nextToken++;
  v->messageHandlers[token->value] = h;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewRemoveMessage(void* p, EventRegistrationToken token) {
  View* v = self<View>(p);
  auto it = v->messageHandlers.find(token.value);
  if (it == v->messageHandlers.end()) return E_INVALIDARG;
  // Release comes before erase, because the entry holds the only copy of the pointer here. An
  // unknown token, one already removed or one from before the close gives E_INVALIDARG.
  it->second->lpVtbl->Release(it->second);
  v->messageHandlers.erase(it);
  return S_OK;
}

// Works as for messages, with a separate map, so a token from one event can't remove a handler of
// the other.
HRESULT STDMETHODCALLTYPE viewAddFailed(void* p, ICoreWebView2ProcessFailedEventHandler* h,
                                        EventRegistrationToken* token) {
  View* v = self<View>(p);
  h->lpVtbl->AddRef(h);
  token->value = v->nextToken++;
  v->failedHandlers[token->value] = h;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE viewRemoveFailed(void* p, EventRegistrationToken token) {
  View* v = self<View>(p);
  auto it = v->failedHandlers.find(token.value);
  if (it == v->failedHandlers.end()) return E_INVALIDARG;
  it->second->lpVtbl->Release(it->second);
  v->failedHandlers.erase(it);
  return S_OK;
}

View* makeView() {
  static auto* t = [] {
    auto* v = blankTable<ICoreWebView2Vtbl>();
    setUnknown(v);
    v->get_Settings = reinterpret_cast<decltype(v->get_Settings)>(&viewSettings);
    v->Navigate = reinterpret_cast<decltype(v->Navigate)>(&viewNavigate);
    v->NavigateToString = reinterpret_cast<decltype(v->NavigateToString)>(&viewNavigateToString);
    v->Reload = reinterpret_cast<decltype(v->Reload)>(&viewReload);
    v->AddScriptToExecuteOnDocumentCreated =
        reinterpret_cast<decltype(v->AddScriptToExecuteOnDocumentCreated)>(&viewAddScript);
    v->ExecuteScript = reinterpret_cast<decltype(v->ExecuteScript)>(&viewExecute);
    v->add_WebMessageReceived =
        reinterpret_cast<decltype(v->add_WebMessageReceived)>(&viewAddMessage);
    v->remove_WebMessageReceived =
        reinterpret_cast<decltype(v->remove_WebMessageReceived)>(&viewRemoveMessage);
    v->add_ProcessFailed = reinterpret_cast<decltype(v->add_ProcessFailed)>(&viewAddFailed);
    v->remove_ProcessFailed =
        reinterpret_cast<decltype(v->remove_ProcessFailed)>(&viewRemoveFailed);
    return v;
  }();
  // Only the base interface is listed, so asking for a later version of the view gives
  // E_NOINTERFACE.
  return make<View>(t, {&IID_ICoreWebView2});
}

// ------------------------------------------------------------ controller

struct Controller : Object {
  HWND parent = nullptr;
  // Owns one reference until close or destruction, whichever comes first. Null means closed.
  View* view = nullptr;
  ~Controller() {
    if (view) release(view);
  }
};

// The order is left, top, right, bottom, so an 800 by 600 area at the origin reads "0 0 800 600".
std::string rectText(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

HRESULT STDMETHODCALLTYPE controllerBounds(void*, RECT r) {
  log("bounds", rectText(r));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerVisible(void*, BOOL v) {
  log("visible", std::to_string(v));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerFocus(void* p, COREWEBVIEW2_MOVE_FOCUS_REASON) {
  // The runtime gives the keyboard focus to its own child window; the
  // program's window keeps it here, and the test sees the call.
  log("focus", std::to_string(GetFocus() == self<Controller>(p)->parent));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerView(void* p, ICoreWebView2** out) {
  Controller* c = self<Controller>(p);
  if (!c->view) {
    *out = nullptr;
    return E_UNEXPECTED;
  }
  // The caller gets its own reference, so the view it holds stays valid after the controller drops
  // its one.
  addRef(c->view);
  *out = iface<ICoreWebView2>(c->view);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerClose(void* p) {
  Controller* c = self<Controller>(p);
  log("close");
  if (c->view) {
    // The flag is set before the reference goes, because waiting tasks or the program may still
    // hold the view. The handlers are released now instead of with the last such reference. A
    // second close only logs.
    c->view->closed = true;
    c->view->dropHandlers();
    release(c->view);
    c->view = nullptr;
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE controllerBackground(void*, COREWEBVIEW2_COLOR c) {
  char text[16];
  // Alpha comes first: alpha 255 with red 16, green 32 and blue 48 gives "FF102030". Eight digits
  // and the terminator fit the buffer.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", c.A, c.R, c.G, c.B);
  log("background", text);
  return S_OK;
}

Controller* makeController(HWND parent) {
  static auto* t = [] {
    auto* v = blankTable<ICoreWebView2Controller2Vtbl>();
    setUnknown(v);
    v->put_Bounds = reinterpret_cast<decltype(v->put_Bounds)>(&controllerBounds);
    v->put_IsVisible = reinterpret_cast<decltype(v->put_IsVisible)>(&controllerVisible);
    v->MoveFocus = reinterpret_cast<decltype(v->MoveFocus)>(&controllerFocus);
    v->get_CoreWebView2 = reinterpret_cast<decltype(v->get_CoreWebView2)>(&controllerView);
    v->Close = reinterpret_cast<decltype(v->Close)>(&controllerClose);
    v->put_DefaultBackgroundColor =
        reinterpret_cast<decltype(v->put_DefaultBackgroundColor)>(&controllerBackground);
    return v;
  }();
  auto* c = make<Controller>(t, {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2});
  c->parent = parent;
  // The new view's first reference becomes the controller's, so none is added.
  c->view = makeView();
  return c;
}

// ----------------------------------------------------------- environment

struct Environment : Object {};

HRESULT STDMETHODCALLTYPE environmentController(
    void* p, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* h) {
  if (!h) return E_POINTER;
  wchar_t colour[32] = {};
  // Reads the process environment directly, so a value set with SetEnvironmentVariableW is seen.
  // It is taken at the call, not at the completion, to show what was in place when creation began.
  GetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", colour, 32);
  log("controller", "background " + utf8(colour));
  auto* e = self<Environment>(p);
  later(50, [e = hold(e), h = holdHandler(h), parent] {
    // Checked when the task runs, because the program may destroy its window during the 50 ms.
    if (!IsWindow(parent)) {
      log("controller-done", "no window");
      h->lpVtbl->Invoke(h.get(), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
    } else if (setting("fail") == "controller") {
      log("controller-done", "failed");
      h->lpVtbl->Invoke(h.get(), E_FAIL, nullptr);
    } else {
      Controller* c = makeController(parent);
      log("controller-done", "ok");
      h->lpVtbl->Invoke(h.get(), S_OK, iface<ICoreWebView2Controller>(c));
      // The handler must have taken a reference during the call to keep the controller. Otherwise
      // this destroys it together with its view.
      release(c);
    }
  });
  return S_OK;
}

Environment* makeEnvironment() {
  static auto* t = [] {
    auto* v = blankTable<ICoreWebView2EnvironmentVtbl>();
    setUnknown(v);
    v->CreateCoreWebView2Controller =
        reinterpret_cast<decltype(v->CreateCoreWebView2Controller)>(&environmentController);
    return v;
  }();
  return make<Environment>(t, {&IID_ICoreWebView2Environment});
}

// ------------------------------------------------ one browser per folder

// This process's DPI awareness as the runtime sees it: 0 unaware, 1 system,
// 2 per monitor (-1 when the system cannot say).
int dpiAwareness() {
  using GetContext = HANDLE(WINAPI*)();
  using Awareness = int(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto get = reinterpret_cast<GetContext>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto awareness = reinterpret_cast<Awareness>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  return get && awareness ? awareness(get()) : -1;
}

// The folder's "browser process": a named mapping that holds the options of
// the process that first made an environment there, kept until this
// process ends. Empty when this process may use the folder; otherwise who
// holds it.
HANDLE claimed = nullptr;
std::string claimFolder(PCWSTR folder) {
  std::wstring name = L"VlStandInBrowser-";
  for (const wchar_t* c = folder ? folder : L""; *c; ++c)
    name += *c == L'\\' || *c == L'/' || *c == L':' ? L'_' : static_cast<wchar_t>(towlower(*c));
  struct Claim {
    DWORD pid;
    int awareness;
  };
  const Claim mine{GetCurrentProcessId(), dpiAwareness()};
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(Claim), name.c_str());
  if (!mapping) return {};
  const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  auto* claim =
      static_cast<Claim*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Claim)));
  if (!claim) {
    CloseHandle(mapping);
    return {};
  }
  std::string refused;
  if (!existed) {
    *claim = mine;
    claimed = mapping;
  } else {
    if (claim->pid != mine.pid && claim->awareness != mine.awareness)
      refused = "process " + std::to_string(claim->pid) + " with DPI awareness " +
                std::to_string(claim->awareness) + ", this one " + std::to_string(mine.awareness);
    CloseHandle(mapping);
  }
  UnmapViewOfFile(claim);
  return refused;
}

}  // namespace

// ------------------------------------------------------------ entry points

extern "C" {

HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions*,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* h) {
  log("environment", utf8(userDataFolder));
  // Wine reports one awareness for every process, whatever it declared.
  log("awareness", std::to_string(dpiAwareness()));
  if (!h) return E_POINTER;
  const std::string owner = claimFolder(userDataFolder);
  later(static_cast<DWORD>(settingNumber("delay", 50)), [h = holdHandler(h), owner] {
    if (!owner.empty()) {
      log("environment-done", "refused: " + owner);
      h->lpVtbl->Invoke(h.get(), HRESULT_FROM_WIN32(ERROR_INVALID_STATE), nullptr);
    } else if (setting("fail") == "environment") {
      log("environment-done", "failed");
      h->lpVtbl->Invoke(h.get(), E_FAIL, nullptr);
    } else {
      Environment* e = makeEnvironment();
      log("environment-done", "ok");
      h->lpVtbl->Invoke(h.get(), S_OK, iface<ICoreWebView2Environment>(e));
      release(e);
    }
  });
  return S_OK;
}

HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
  if (!version) return E_POINTER;
  *version = nullptr;
  // The out value is already null here, so the failure leaves nothing to free. The other entry
  // point does not look at this setting.
  if (!setting("missing").empty()) {
    log("version", "missing");
    return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  }
  const wchar_t text[] = L"0.0.0.0 stand-in";
  *version = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof text));
  std::wmemcpy(*version, text, sizeof text / sizeof(wchar_t));
  log("version", utf8(text));
  return S_OK;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) {
    // Tasks that never ran give back what they held; what is left is held
    // by the program.
    pending.clear();
    log("live", std::to_string(live));
  }
  return TRUE;
}

}  // extern "C"
