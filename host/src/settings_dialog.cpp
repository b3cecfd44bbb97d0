// Settings mode: a small fixed-size window with the guest name and the
// choice of hypnotist, itself a little page talking to the host through two
// bound functions.
#include <string_view>

#include "args.h"
#include "constants.h"
#include "saver.h"
#include "settings.h"

namespace vl {

namespace {

// Enter presses the focused button, as Windows users expect ("Annuller"
// cancels); anywhere else it saves.
// The list box is drawn by the page itself (no native look), so it keeps the
// dialog's colours under every desktop theme.
// "__S__" stands where the current options go, as a JSON object literal (its
// escapes keep a name from ending the script).
constexpr std::string_view kDialog = R"(<!doctype html>
<html lang="da">
<head>
<meta charset="utf-8">
<style>
body{margin:0;padding:22px 26px;background:#14121f;color:#f2e9d8;font:15px "Segoe UI",sans-serif;-webkit-user-select:none;user-select:none}
h1{font-size:19px;margin:0 0 18px;letter-spacing:.06em}
label{display:block;margin:0 0 6px;color:#c9b99a}
input,select{display:block;box-sizing:border-box;width:100%;padding:7px 9px;margin:0 0 16px;font:inherit;background:#221f33;color:#f2e9d8;border:1px solid #4a4466;border-radius:4px}
select{-webkit-appearance:none;appearance:none;background-image:linear-gradient(45deg,transparent 50%,#c9b99a 50%),linear-gradient(135deg,#c9b99a 50%,transparent 50%);background-position:calc(100% - 17px) 55%,calc(100% - 12px) 55%;background-size:5px 5px;background-repeat:no-repeat}
.knapper{display:flex;justify-content:flex-end;gap:10px;margin-top:6px}
button{padding:7px 18px;font:inherit;border-radius:4px;border:1px solid #4a4466;background:#221f33;color:#f2e9d8;cursor:pointer}
button.gem{background:#c98b3a;border-color:#c98b3a;color:#14121f}
</style>
</head>
<body>
<h1>VEROD LUNARA</h1>
<label for="n">Dit navn på plakaten (højst 13 tegn)</label>
<input id="n" maxlength="13" placeholder="KÆRE GÆST" autofocus>
<label for="h">Hypnotisør</label>
<select id="h">
<option value="auto">Skift automatisk</option>
<option value="man">Mand</option>
<option value="woman">Kvinde</option>
</select>
<div class="knapper"><button id="annuller">Annuller</button><button id="gem" class="gem">Gem</button></div>
<script>
var s=__S__;
var n=document.getElementById('n'),h=document.getElementById('h');
n.value=s.name;
h.value=s.hypnotist;
n.focus();
function gem(){luSave(n.value,h.value);}
document.getElementById('gem').onclick=gem;
document.getElementById('annuller').onclick=function(){luClose();};
window.addEventListener('keydown',function(e){
if(e.key==='Enter'){if(e.target.tagName==='BUTTON')return;e.preventDefault();gem();}
else if(e.key==='Escape'){e.preventDefault();luClose();}
});
</script>
</body>
</html>
)";

}  // namespace

std::string settingsDocument(const Settings& settings) {
  std::string doc(kDialog);
  doc.replace(doc.find("__S__"), 5, toJson(settings));
  return doc;
}

int runSettings(Platform& platform) {
  auto view = newView(platform, std::string(kSettingsTitle), kSettingsWidthPx, kSettingsHeightPx);
  if (!view) return 1;
  (void)view->setSize(kSettingsWidthPx, kSettingsHeightPx, SizeHint::Fixed);
  WebView* v = view.get();
  (void)view->bind("luSave", [&platform, v](const std::vector<std::string>& args) {
    const Status saved = saveSettings(platform, args.size() > 0 ? args[0] : std::string(),
                                      args.size() > 1 ? args[1] : std::string());
    // A failed save leaves the dialog open with what the user typed.
    if (saved) v->terminate();
    return saved;
  });
  (void)view->bind("luClose", [v](const std::vector<std::string>&) {
    v->terminate();
    return Status{};
  });
  (void)view->setContent(settingsDocument(loadSettings(platform)));
  view->run();
  return 0;
}

}  // namespace vl
