# The two commands that matter: `make run` and `make test`. Each target sets
# up only what it needs first (scripts/setup GROUP is idempotent and quick when
# nothing is missing).
SHELL := /bin/bash
# No "Entering directory" lines, here or from the builds' own makes (which
# take this from the environment).
MAKEFLAGS += --no-print-directory
BUILD ?= build
# Compile jobs: one per core, between 2 and 8 (a bound on the memory the
# WebKitGTK and Windows headers take per compile).
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 2); echo $$(( n < 2 ? 2 : n > 8 ? 8 : n )))
HOST_BIN := $(BUILD)/host/verod-lunara
WIN_BUILD := $(BUILD)/windows
WIN_SCR := $(WIN_BUILD)/verod-lunara.scr
# make install: where the files go (DESTDIR for a staging root).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all setup run serve test test-page test-browser test-host test-asan test-windows test-windows-gate host saver setup-windows windows dist bench soak soak-host install uninstall deb format check-format clean fresh-check

all: host

setup:
	@bash scripts/setup test

# The screensaver on the current display; with no display, the page served on
# loopback (the address is printed), with nothing built and only Node set up.
run:
	@exec bash scripts/run "$(BUILD)"

# Serve web/ on loopback and print the address (no host involved).
serve:
	@bash scripts/setup node
	@exec node tools/serve.js

# Each phase is named as it starts and timed as it ends; the first failure
# ends the run. After the set-up and the formatters, the phases share
# nothing (each has its own build folder, X servers, homes and wine
# prefixes), so they run side by side, each one's output shown whole when
# it ends (kept in $(BUILD)/test-logs).
test:
	@MAKE="$(MAKE)" TEST_LOGS="$(BUILD)/test-logs" bash scripts/test-phases setup check-format \
	  test-windows-gate+test-host+test-asan+test-page+test-browser

test-page:
	@bash scripts/setup page
	node --test test/*.test.js

test-browser:
	@bash scripts/setup page
	node tools/test-serial.js test/browser/*.test.js

host:
	@bash scripts/setup host
	@if [ -f host/CMakeLists.txt ]; then \
	  cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(if $(CI),-DVL_WERROR=ON) >/dev/null && \
	  cmake --build $(BUILD)/host -j$(JOBS); fi

test-host: host
	@bash scripts/setup test
	@if [ -f host/CMakeLists.txt ]; then ctest --test-dir $(BUILD)/host --output-on-failure -j$(JOBS); fi

# The executable alone, for run, install and deb: a first configure leaves the
# tests out (they need GoogleTest and more X libraries); a tree that
# `make host` configured keeps them.
saver:
	@bash scripts/setup saver
	@cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(wildcard $(BUILD)/host/CMakeCache.txt),,-DBUILD_TESTING=OFF) >/dev/null
	@cmake --build $(BUILD)/host --target verod-lunara -j$(JOBS)

# PREFIX/bin/verod-lunara, its web view module (PREFIX/lib/verod-lunara),
# its man page (section 6), the XScreenSaver description
# (PREFIX/share/xscreensaver/config) and a link in PREFIX/libexec/xscreensaver;
# DESTDIR stages it elsewhere.
install: saver
	DESTDIR="$(if $(DESTDIR),$(abspath $(DESTDIR)))" cmake --install $(BUILD)/host --prefix "$(PREFIX)"

# Removes what the last `make install` wrote (CMake's list of the files,
# under the same DESTDIR).
uninstall:
	@m=$(BUILD)/host/install_manifest.txt; if [ -f $$m ]; then \
	  while IFS= read -r f || [ -n "$$f" ]; do rm -fv "$(if $(DESTDIR),$(abspath $(DESTDIR)))$$f"; done < $$m; \
	else echo "uninstall: nothing installed from $(BUILD)/host"; fi

# build/deb/verod-lunara_VERSION_ARCH.deb, its dependencies computed from the
# executable, checked by lintian.
deb: saver
	@bash scripts/setup deb
	@bash packaging/make-deb $(BUILD)

# The Windows build needs the .NET SDK (dotnet) to fetch the WebView2 SDK, and
# Debian does not ship it. Without it `make test` says so in one line and
# runs the rest; under CI a missing dotnet fails the run.
test-windows-gate:
	@if command -v dotnet >/dev/null; then $(MAKE) test-windows; \
	elif [ -n "$(CI)" ]; then echo "test: dotnet (the .NET SDK) is missing, so the Windows build cannot be tested" >&2; exit 1; \
	else echo "test: skipped the Windows build and its wine tests: dotnet (the .NET SDK, which fetches the WebView2 SDK) is not installed"; fi

setup-windows:
	@bash scripts/setup windows

# The Windows screensaver, cross-compiled with mingw-w64: $(WIN_SCR), one
# file that carries its WebView2 loader. With nothing changed, nothing is
# compiled again.
windows: setup-windows
	@cmake -S host -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(if $(CI),-DVL_WERROR=ON) >/dev/null && \
	  cmake --build $(WIN_BUILD) -j$(JOBS)

# The host's unit tests and the two lifecycle cases (a window manager closing
# the settings dialog, a daemon destroying the hack's window) under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own
# with only the targets they need. Leaks are not counted in the executable:
# GTK and WebKit keep their singletons until the process ends.
ASAN_BUILD := $(BUILD)/host-asan
ASAN_OPTIONS_HOST := halt_on_error=1:max_free_fill_size=65536:free_fill_byte=0
test-asan: setup
	@cmake -S host -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j$(JOBS) --target vl_tests verod-lunara vl_xprobe vl_xparent
	ASAN_OPTIONS=$(ASAN_OPTIONS_HOST) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/host/test/lsan.supp $(ASAN_BUILD)/vl_tests --gtest_brief=1
	ASAN_OPTIONS=$(ASAN_OPTIONS_HOST):detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  VL_BIN=$(ASAN_BUILD)/verod-lunara VL_XPROBE=$(ASAN_BUILD)/test/linux/vl_xprobe \
	  VL_XPARENT=$(ASAN_BUILD)/test/linux/vl_xparent \
	  node --test host/test/linux/lifecycle.test.js

# The Windows build under wine and Xvfb (in four shares side by side, one
# wine prefix each): the real .scr up to the missing-runtime message, saver
# and settings mode end to end against a stand-in WebView2.
test-windows: windows
	ctest --test-dir $(WIN_BUILD) --output-on-failure -j$(JOBS)

# The release: the screensaver, the install note and their SHA-256 sums, and
# the same two files in one zip (whose sum is listed too).
dist: windows
	@rm -rf $(BUILD)/dist && mkdir -p $(BUILD)/dist/verod-lunara
	cp $(WIN_SCR) host/platform/windows/INSTALL.txt $(BUILD)/dist/verod-lunara/
	cd $(BUILD)/dist && zip -q -X -r verod-lunara-windows.zip verod-lunara && \
	  mv verod-lunara/* . && rmdir verod-lunara && \
	  sha256sum verod-lunara.scr INSTALL.txt verod-lunara-windows.zip >SHA256SUMS.txt
	@ls -1 $(BUILD)/dist

# Figures as ratios against baselines measured in the same run. The host is
# built quietly; its output appears only when the build fails.
bench: setup
	@echo "bench: building the host (quiet; the first build takes a few minutes)…"
	@log=$$(mktemp); if ! $(MAKE) host >$$log 2>&1; then cat $$log; rm -f $$log; exit 1; fi; rm -f $$log
	@node --expose-gc tools/bench/run.js
	@if [ -x scripts/bench-host ]; then bash scripts/bench-host "$(HOST_BIN)"; fi
	@if [ -x scripts/bench-linux ]; then bash scripts/bench-linux "$(HOST_BIN)"; fi
	@if [ -x scripts/bench-preview ]; then bash scripts/bench-preview "$(HOST_BIN)"; fi

# A seeded week of show days on the fast clock, loaded on 1 December (the
# tallest calendar candle): fails on any error, sleeper outside its room or
# poster letter covered.
# The real saver for HOURS hours (default 8) on a 1920 x 1080 Xvfb: each of
# its processes' memory (PSS), descriptors and threads every minute, then the
# slope of each per hour, over the whole run and over each half. Not part of
# make test.
HOURS ?= 8
soak-host: saver
	@bash scripts/setup test
	VL_BIN=$(HOST_BIN) SOAK_OUT=$(BUILD)/soak-host/samples.csv node host/test/linux/soak.js $(HOURS)

soak:
	@bash scripts/setup node
	@node tools/soak.js 168 15 2026-12-01T00:00:00 1 fast

# The README's two commands on a Debian 12 system made fresh with mmdebstrap
# (root; minutes and a few GB; not part of `make test`).
fresh-check:
	@bash scripts/fresh-check "$(BUILD)"

format:
	npx --no-install prettier --write 'web/**/*.js' 'test/**/*.js' 'tools/**/*.js' >/dev/null 2>&1 || true
	@if [ -d host ]; then find host \( -name '*.cpp' -o -name '*.h' \) -not -path '*/generated/*' | xargs -r clang-format -i; fi

check-format:
	@bash scripts/check-format

clean:
	rm -rf $(BUILD)
