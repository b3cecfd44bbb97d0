// The web view component: a top-level window hosting a WebView2 control.
#include <objbase.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "WebView2.h"
#include "constants.h"
#include "reload_rule.h"
#include "win_platform.h"

namespace vl {

namespace {

// ------------------------------------------------------------- COM helpers

// Owns one reference to a COM object.
template <class T>
class Com {
 public:
  Com() = default;
  // Takes a reference of its own.
  static Com retain(T* p) {
    // Completion handlers receive pointers they only borrow, so keeping one past the callback
    // needs this extra count; the Com's destructor gives it back.
    if (p) p->AddRef();
    Com c;
    c.p_ = p;
    return c;
  }
  // The reference changes owner without touching the count; the source is emptied so that its
  // destructor releases nothing.
  Com(Com&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  Com& operator=(Com&& o) noexcept {
    // Moving an object onto itself would otherwise release the pointer in reset() and then store
    // null.
    if (this != &o) {
      reset();
      p_ = o.p_;
      o.p_ = nullptr;
    }
    return *this;
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() { reset(); }

  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // For COM out parameters, which hand over a reference that is already counted, so there is no
  // AddRef here. The old object is released first because the callee overwrites the slot without
  // looking at it.
  T** put() {
    reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // The same object through another of its interfaces; empty when it has
  // not got it.
  template <class U>
  Com<U> as(const IID& iid) const {
    Com<U> u;
    // QueryInterface counts the reference it returns, so u owns it as it stands. An interface the
    // installed runtime does not offer leaves u empty, which callers test before use.
    if (p_) (void)p_->QueryInterface(iid, reinterpret_cast<void**>(u.put()));
    return u;
  }

 private:
  T* p_ = nullptr;
};

// A completion or event handler of the SDK whose Invoke calls fn. COM
// objects own themselves: the last Release deletes it.
template <class I, class... Args>
class Handler final : public I {
 public:
  using Fn = std::function<HRESULT(Args...)>;
  // A new handler starts with refs_ at 1 and the raw slot adopts that count. When the SDK keeps
  // the handler it adds its own reference, making 2, so the handler outlives the local Com that
  // created it.
  static Com<I> make(const IID& iid, Fn fn) {
    Com<I> c;
    *c.put() = new Handler(iid, std::move(fn));
    return c;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (IsEqualIID(riid, iid_) || IsEqualIID(riid, IID_IUnknown)) {
      *out = static_cast<I*>(this);
      // The pointer just handed out is a new reference, which the caller must release.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is copied to a local because refs_ no longer exists once the object has deleted
    // itself.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return fn_(args...); }

 private:
  Handler(const IID& iid, Fn fn) : iid_(iid), fn_(std::move(fn)) {}
  ~Handler() = default;
  // Held by reference, not copied: the identifier must outlive the handler. The IID constants
  // passed in this code last for the whole program.
  const IID& iid_;
  Fn fn_;
  std::atomic<ULONG> refs_{1};
};

// The thread's single-threaded apartment, which WebView2 requires.
class Apartment {
 public:
  // CoInitializeEx also succeeds, with S_FALSE, when the thread is already in such an apartment,
  // and that call needs its own CoUninitialize. A failed call must not be balanced, hence ok_.
  Apartment() : ok_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  Apartment(const Apartment&) = delete;
  Apartment& operator=(const Apartment&) = delete;
  ~Apartment() {
    if (ok_) CoUninitialize();
  }

 private:
  bool ok_;
};

// What a wait shares with the completion it waits for. The completion's
// handler owns it too, so a completion that comes after the wait gave up
// (the window closed, the loop quit) writes into live memory.
struct Pending {
  bool done = false;
  // Stays a failure until a completion writes it, so a wait that was cut short never reads as
  // success.
  HRESULT result = E_FAIL;
};

// The same for the view's creation, which goes through two completions.
struct Creation : Pending {
  // A copy of the handle, so that the completions need not reach into an EdgeView that may already
  // be destroyed.
  HWND window = nullptr;
  // Set when create() has given up: a late controller is closed at once.
  bool abandoned = false;
  Com<ICoreWebView2Environment> environment;
  Com<ICoreWebView2Controller> controller;
};

// Dispatches messages until done is set. False when the loop's quit message
// or an error came first (the quit message is posted again for the real
// loop).
bool pumpUntil(const bool& done) {
  MSG msg;
  // The completions run inside DispatchMessageW on this same thread, so a plain bool is enough and
  // is looked at again after each message. Other window messages and page events are handled
  // during the wait too, so state may have changed when this returns.
  while (!done) {
    // GetMessageW has three outcomes despite its BOOL type: 0 for the quit message, -1 for an
    // error, anything else for a message to dispatch.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    if (got < 0) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// Accepts ASCII letters, digits, '_' and '$', with no digit in front: "a1" passes, "1a" fails at i
// = 0 and "a.b" fails at the dot. bindingScript pastes the name unquoted after "w.", so nothing
// else may get through.
bool isScriptName(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The page side of a bound function: the call goes to the host as one
// string of length-prefixed fields (id, name, each argument made whole as a
// string: kWholeArgumentScript);
// the host answers by running __vlHost.done(id, ok, error).
std::string bindingScript(const std::string& name) {
  return "(function(){var w=window;if(!w.chrome||!w.chrome.webview)return;"
         "function f(s){return s.length+':'+s;}var whole=" +
         std::string(kWholeArgumentScript) +
         ";"
         "if(!w.__vlHost){var n=0,p={};w.__vlHost={"
         "call:function(name,a){var id=String(++n),m=f(id)+f(name);"
         "for(var i=0;i<a.length;i++)m+=f(whole(a[i]));"
         "return new "
         "Promise(function(res,rej){p[id]=[res,rej];w.chrome.webview.postMessage(m);});},"
         "done:function(id,ok,err){var c=p[id];if(!c)return;delete p[id];"
         "if(ok)c[0]();else c[1](err);}};}"
         "w." +
         name + "=function(){return w.__vlHost.call(" + scriptString(name) + ",arguments);};})();";
}

// ------------------------------------------------------------------ the view

class EdgeView final : public WebView {
 public:
  // cover: the saver's window, already over its monitor, which the view
  // is made inside (and which outlives it); nullptr makes a window of its
  // own.
  static Result<std::unique_ptr<WebView>> create(HMODULE loader, const ViewOptions& options,
                                                 HWND cover);
  ~EdgeView() override;

  std::uint64_t nativeWindow() override {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window_));
  }
  Status setSize(int width, int height, SizeHint hint) override;
  Status bind(const std::string& name, BoundFunction fn) override;
  Status addStartScript(const std::string& script) override;
  Status setContent(const std::string& html) override;
  Status navigate(const std::string& url) override;
  Status coverRect(const Rect& rect) override;
  void hidePointer() override { vl::hidePointer(window_); }
  void run() override;
  void terminate() override { PostQuitMessage(0); }
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  EdgeView() = default;
  bool open() const { return window_ && IsWindow(window_) && core_; }
  static Status gone() { return Status::failure("the web view window is closed"); }
  void fitControl();
  void focusControl();
  void onMessage(ICoreWebView2WebMessageReceivedEventArgs* args);
  void onProcessFailed(ICoreWebView2ProcessFailedEventArgs* args);
  // Waits for the environment and the control inside window_; kClosedByUser
  // when the window went away meanwhile.
  Status makeControl(HMODULE loader, const ViewOptions& options);

  Apartment apartment_;
  UniqueBrush background_;
  // The window: window_ always, owned in ownWindow_ unless it is the
  // saver's cover, which the platform owns.
  UniqueWindow ownWindow_;
  HWND window_ = nullptr;
  ReloadRule reloads_ = saverReloadRule();
  Com<ICoreWebView2Environment> environment_;
  Com<ICoreWebView2Controller> controller_;
  Com<ICoreWebView2> core_;
  EventRegistrationToken messageToken_{};
  EventRegistrationToken failedToken_{};
  std::map<std::string, BoundFunction> bindings_;
};

LRESULT CALLBACK EdgeView::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<EdgeView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SETCURSOR:
      // No pointer over a covered screen, from the first instant.
      if (LOWORD(lParam) == HTCLIENT && (GetWindowLongPtrW(window, 0) & kCoversScreen)) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_ERASEBKGND:
      // The page's colour from the first moment, before the control exists.
      if (view && view->background_) {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, view->background_.get());
        return 1;
      }
      break;
    case WM_SIZE:
      if (view) view->fitControl();
      return 0;
    case WM_ACTIVATE:
      if (view && LOWORD(wParam) != WA_INACTIVE) view->focusControl();
      return 0;
    case WM_SETFOCUS:
      if (view) view->focusControl();
      return 0;
    case WM_DESTROY:
      // The user closed the window: the loop ends. A view that destroys its
      // own window has let go of it first; a quit message then would close
      // the failure's message box at once, before anyone could read it.
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      if (view) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void EdgeView::fitControl() {
  if (!controller_ || !window_) return;
  RECT r;
  GetClientRect(window_, &r);
  (void)controller_->put_Bounds(r);
}

void EdgeView::focusControl() {
  if (controller_) (void)controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
}

Result<std::unique_ptr<WebView>> EdgeView::create(HMODULE loader, const ViewOptions& options,
                                                  HWND cover) {
  using Failure = Result<std::unique_ptr<WebView>>;

  std::unique_ptr<EdgeView> view(new EdgeView());
  const std::uint32_t rgb = options.background & 0xFFFFFF;
  view->background_.reset(CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF)));
  if (Status registered = registerViewClass(rgb); !registered)
    return Failure::failure(registered.error());

  if (cover) {
    view->window_ = cover;
    SetWindowLongPtrW(cover, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view.get()));
  } else {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - options.width) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - options.height) / 2;
    view->ownWindow_.reset(CreateWindowExW(
        0, kViewClass, widen(options.title).c_str(), WS_OVERLAPPEDWINDOW, x, y, options.width,
        options.height, nullptr, nullptr, GetModuleHandleW(nullptr), view.get()));
    if (!view->ownWindow_)
      return Failure::failure(systemError("cannot create a window", GetLastError()));
    view->window_ = view->ownWindow_.get();
    ShowWindow(view->window_, SW_SHOWNORMAL);
    UpdateWindow(view->window_);
  }

  // Read by the runtime when it makes the control: never white before the
  // page paints.
  wchar_t colour[16];
  std::swprintf(colour, 16, L"FF%06X", static_cast<unsigned>(rgb));
  SetEnvironmentVariableW(L"WEBVIEW2_DEFAULT_BACKGROUND_COLOR", colour);

  if (Status made = view->makeControl(loader, options); !made)
    return Failure::failure(made.error());
  EdgeView* raw = view.get();

  if (FAILED(view->controller_->get_CoreWebView2(view->core_.put())) || !view->core_)
    return Failure::failure("the WebView2 control has no view");
  Com<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view->core_->get_Settings(settings.put())) && settings) {
    (void)settings->put_AreDevToolsEnabled(FALSE);
    (void)settings->put_AreDefaultContextMenusEnabled(FALSE);
    (void)settings->put_IsStatusBarEnabled(FALSE);
    (void)settings->put_IsZoomControlEnabled(FALSE);
    // F12, Ctrl+Shift+I, F5 and the like: a screensaver's page is not a
    // browser tab.
    if (auto s3 = settings.as<ICoreWebView2Settings3>(IID_ICoreWebView2Settings3))
      (void)s3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
  if (auto c2 = view->controller_.as<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
    COREWEBVIEW2_COLOR c{0xFF, static_cast<BYTE>((rgb >> 16) & 0xFF),
                         static_cast<BYTE>((rgb >> 8) & 0xFF), static_cast<BYTE>(rgb & 0xFF)};
    (void)c2->put_DefaultBackgroundColor(c);
  }
  auto onMessage = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                           ICoreWebView2WebMessageReceivedEventArgs*>::
      make(IID_ICoreWebView2WebMessageReceivedEventHandler,
           [raw](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
             raw->onMessage(args);
             return S_OK;
           });
  (void)view->core_->add_WebMessageReceived(onMessage.get(), &view->messageToken_);
  auto onFailed = Handler<
      ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
      ICoreWebView2ProcessFailedEventArgs*>::make(IID_ICoreWebView2ProcessFailedEventHandler,
                                                  [raw](ICoreWebView2*,
                                                        ICoreWebView2ProcessFailedEventArgs* args) {
                                                    raw->onProcessFailed(args);
                                                    return S_OK;
                                                  });
  (void)view->core_->add_ProcessFailed(onFailed.get(), &view->failedToken_);
  (void)view->controller_->put_IsVisible(TRUE);
  view->fitControl();
  view->focusControl();
  return std::unique_ptr<WebView>(std::move(view));
}

Status EdgeView::makeControl(HMODULE loader, const ViewOptions& options) {
  using CreateEnvironment = decltype(&CreateCoreWebView2EnvironmentWithOptions);
  auto createEnvironment =
      moduleFunction<CreateEnvironment>(loader, "CreateCoreWebView2EnvironmentWithOptions");
  if (!createEnvironment) return Status::failure("the WebView2 loader cannot create a view");

  auto creation = std::make_shared<Creation>();
  creation->window = window_;
  auto environmentDone = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                 HRESULT, ICoreWebView2Environment*>::
      make(
          IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
          [creation](HRESULT hr, ICoreWebView2Environment* env) {
            if (creation->abandoned) return S_OK;
            if (FAILED(hr) || !env || !IsWindow(creation->window)) {
              creation->result = FAILED(hr) ? hr : E_FAIL;
              creation->done = true;
              return S_OK;
            }
            creation->environment = Com<ICoreWebView2Environment>::retain(env);
            auto controllerDone = Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                          HRESULT, ICoreWebView2Controller*>::
                make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                     [creation](HRESULT hr, ICoreWebView2Controller* controller) {
                       if (creation->abandoned) {
                         // Nobody wants it any more: its browser
                         // processes may end now.
                         if (controller) (void)controller->Close();
                         return S_OK;
                       }
                       creation->result = controller ? hr : (FAILED(hr) ? hr : E_FAIL);
                       if (SUCCEEDED(creation->result))
                         creation->controller = Com<ICoreWebView2Controller>::retain(controller);
                       creation->done = true;
                       return S_OK;
                     });
            const HRESULT started =
                env->CreateCoreWebView2Controller(creation->window, controllerDone.get());
            if (FAILED(started)) {
              creation->result = started;
              creation->done = true;
            }
            return S_OK;
          });
  const std::wstring dataFolder = options.userDataFolder.wstring();
  const HRESULT started = createEnvironment(
      nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(), nullptr, environmentDone.get());
  if (FAILED(started))
    return Status::failure(
        systemError("cannot start WebView2", static_cast<unsigned long>(started)));
  const bool finished = pumpUntil(creation->done);
  if (finished && SUCCEEDED(creation->result) && creation->controller) {
    environment_ = std::move(creation->environment);
    controller_ = std::move(creation->controller);
    return {};
  }
  creation->abandoned = true;
  if (creation->controller) (void)creation->controller->Close();
  creation->controller.reset();
  creation->environment.reset();
  if (!IsWindow(window_)) return Status::failure(kClosedByUser);
  return Status::failure(systemError("cannot create the WebView2 control",
                                     static_cast<unsigned long>(creation->result)));
}

void EdgeView::onProcessFailed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind;
  if (!core_ || FAILED(args->get_ProcessFailedKind(&kind))) return;
  const auto now = ReloadRule::Clock::now();
  ReloadRule::Action action = ReloadRule::Action::Wait;
  const char* what = "";
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
      action = reloads_.exited(now);
      what = "ended";
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // Reported every few seconds while the page hangs: only a hang that
      // lasts is reloaded, so a busy machine does not restart the show
      // again and again.
      action = reloads_.unresponsive(now);
      what = "stopped answering";
      break;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The control is dead for good: the window closes, which ends the mode
      // as the close box would.
      std::fprintf(stderr, "verod-lunara: the WebView2 browser process ended\n");
      if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
      return;
    default:
      // Helper processes (GPU, utilities) are restarted by the runtime.
      return;
  }
  switch (action) {
    case ReloadRule::Action::Wait:
      std::fprintf(stderr, "verod-lunara: the page's process %s; waiting\n", what);
      return;
    case ReloadRule::Action::Reload:
      std::fprintf(stderr, "verod-lunara: the page's process %s; reloading\n", what);
      (void)core_->Reload();
      return;
    case ReloadRule::Action::GiveUp:
      std::fprintf(stderr,
                   "verod-lunara: the page's process %s, %d times within %lld s; giving up\n", what,
                   kWebProcessEndsMax, static_cast<long long>(kWebProcessEndsWindow.count()));
      std::fflush(nullptr);
      // Nothing can show the page any more, and a frozen window must not
      // sit on the screen; the runtime's processes end with this one.
      ExitProcess(1);
  }
}

EdgeView::~EdgeView() {
  if (core_) (void)core_->remove_ProcessFailed(failedToken_);
  if (core_) (void)core_->remove_WebMessageReceived(messageToken_);
  if (controller_) (void)controller_->Close();
  core_.reset();
  controller_.reset();
  environment_.reset();
  // A cover stays (the platform owns it) but no longer knows this view; an
  // own window is destroyed without ending the thread's loop.
  if (window_ && IsWindow(window_)) SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  ownWindow_.reset();
}

void EdgeView::onMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return;
  const std::optional<BoundCall> call = parseBoundCall(text);
  CoTaskMemFree(text);
  if (!call) return;
  auto it = bindings_.find(narrow(call->name));
  Status status = Status::failure("not bound: " + narrow(call->name));
  if (it != bindings_.end()) {
    std::vector<std::string> words;
    for (const auto& a : call->args) words.push_back(narrow(a));
    status = it->second(words);
  }
  if (!open()) return;
  const std::string reply = "window.__vlHost&&window.__vlHost.done(" +
                            scriptString(narrow(call->id)) + "," + (status ? "true" : "false") +
                            "," + scriptString(status.error()) + ");";
  (void)core_->ExecuteScript(widen(reply).c_str(), nullptr);
}

Status EdgeView::setSize(int width, int height, SizeHint hint) {
  if (!open()) return gone();
  const HWND w = window_;
  LONG_PTR style = GetWindowLongPtrW(w, GWL_STYLE);
  if (hint == SizeHint::Fixed) {
    style &= ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    SetWindowLongPtrW(w, GWL_STYLE, style);
  }
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, static_cast<DWORD>(style), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(w, GWL_EXSTYLE)));
  if (!SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                    SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE))
    return Status::failure(systemError("cannot size the window", GetLastError()));
  return {};
}

Status EdgeView::bind(const std::string& name, BoundFunction fn) {
  if (!open()) return gone();
  // The name becomes part of a script; only a plain identifier may.
  if (!isScriptName(name)) return Status::failure("not a script identifier: " + name);
  if (bindings_.contains(name)) return Status::failure("already bound: " + name);
  bindings_.emplace(name, std::move(fn));
  return addStartScript(bindingScript(name));
}

Status EdgeView::addStartScript(const std::string& script) {
  if (!open()) return gone();
  // Waits for the registration: a navigation started before it completes
  // could miss the script.
  auto wait = std::make_shared<Pending>();
  auto added =
      Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
              LPCWSTR>::make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                             [wait](HRESULT hr, LPCWSTR) {
                               wait->result = hr;
                               wait->done = true;
                               return S_OK;
                             });
  const HRESULT hr = core_->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), added.get());
  if (FAILED(hr))
    return Status::failure(systemError("cannot add the script", static_cast<unsigned long>(hr)));
  // When the wait is cut short, result still holds its initial E_FAIL, so the message has a code
  // to show. The handler shares wait and can complete later without harm.
  if (!pumpUntil(wait->done) || FAILED(wait->result))
    return Status::failure(
        systemError("the script was not added", static_cast<unsigned long>(wait->result)));
  return {};
}

Status EdgeView::setContent(const std::string& html) {
  if (!open()) return gone();
  // Success means that the navigation was accepted. Loading goes on afterwards and needs the
  // message loop to be running.
  const HRESULT hr = core_->NavigateToString(widen(html).c_str());
  if (FAILED(hr))
    return Status::failure(systemError("cannot show the document", static_cast<unsigned long>(hr)));
  return {};
}

Status EdgeView::navigate(const std::string& url) {
  if (!open()) return gone();
  // As with setContent, a page that fails to load later is not reported here. The address needs
  // its scheme, since WebView2 rejects one without it.
  const HRESULT hr = core_->Navigate(widen(url).c_str());
  if (FAILED(hr))
    return Status::failure(systemError("cannot open " + url, static_cast<unsigned long>(hr)));
  return {};
}

Status EdgeView::coverRect(const Rect& rect) {
  if (!open()) return gone();
  const HWND w = window_;
  // No frame, no title bar; topmost, exactly over the monitor. The control
  // follows through WM_SIZE.
  SetWindowLongPtrW(w, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  if (!SetWindowPos(w, HWND_TOPMOST, rect.L, rect.T, rect.R - rect.L, rect.B - rect.T,
                    SWP_FRAMECHANGED | SWP_SHOWWINDOW))
    return Status::failure(systemError("cannot place the window", GetLastError()));
  return {};
}

void EdgeView::run() {
  // If the window was closed before this point there is nothing to run, and the caller gets
  // control back at once.
  if (!open()) return;
  MSG msg;
  // Comparing with 0 also ends the loop on the error value -1, which a plain truth test would take
  // for a message.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

Result<std::unique_ptr<WebView>> WindowsPlatform::createWebView(const ViewOptions& options) {
  // Windows starts a screensaver with /s and /p, never inside a window of
  // another program's choosing.
  if (options.embedInto) return Result<std::unique_ptr<WebView>>::failure(kNotAvailable);
  auto module = loader();
  if (!module) return Result<std::unique_ptr<WebView>>::failure(module.error());
  HWND cover = options.coversScreen && cover_ && IsWindow(cover_.get()) ? cover_.get() : nullptr;
  return EdgeView::create(module.value(), options, cover);
}

Status registerViewClass(std::uint32_t rgb) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = EdgeView::windowProc;
  wc.cbWndExtra = sizeof(LONG_PTR);
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // The page's colour behind every window of the class, a cover's before
  // any view exists. The class owns the brush: the system frees it with
  // the class when the process ends; a second registration is refused and
  // its brush freed here.
  wc.hbrBackground = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
  wc.lpszClassName = kViewClass;
  if (RegisterClassExW(&wc)) return {};
  const DWORD error = GetLastError();
  DeleteObject(wc.hbrBackground);
  if (error == ERROR_CLASS_ALREADY_EXISTS) return {};
  return Status::failure(systemError("cannot register the window class", error));
}

void hidePointer(HWND window) {
  if (!window || (GetWindowLongPtrW(window, 0) & kPointerHidden)) return;
  SetWindowLongPtrW(window, 0, GetWindowLongPtrW(window, 0) | kPointerHidden);
  ShowCursor(FALSE);
  SetCursor(nullptr);
}

}  // namespace vl
