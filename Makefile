# The two commands that matter: `make run` and `make test`. Both set up the
# machine first (scripts/setup is idempotent and quick when nothing is missing).
SHELL := /bin/bash
BUILD ?= build
HOST_BIN := $(BUILD)/host/verod-lunara
WIN_BUILD := $(BUILD)/windows
WIN_SCR := $(WIN_BUILD)/verod-lunara.scr

.PHONY: all setup run serve test test-page test-browser test-host test-asan test-windows host windows dist bench soak format check-format clean

all: host

setup:
	@bash scripts/setup

# The screensaver on the current display; with no display, the page served on
# loopback (the address is printed) without setting up or building anything.
run:
	@exec bash scripts/run "$(BUILD)"

# Serve web/ on loopback and print the address (no host involved).
serve: setup
	@exec node tools/serve.js

test: setup check-format test-page test-host test-windows test-browser

test-page:
	node --test test/*.test.js

test-browser:
	node --test --test-concurrency=1 test/browser/*.test.js

host:
	@if [ -f host/CMakeLists.txt ]; then \
	  cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DVL_WERROR=ON) >/dev/null && \
	  cmake --build $(BUILD)/host -j2; fi

test-host: host
	@if [ -f host/CMakeLists.txt ]; then ctest --test-dir $(BUILD)/host --output-on-failure; fi

# The Windows screensaver, cross-compiled with mingw-w64: $(WIN_SCR) and the
# WebView2Loader.dll that sits beside it.
windows: setup
	@cmake -S host -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(if $(CI),-DVL_WERROR=ON) >/dev/null && \
	  cmake --build $(WIN_BUILD) -j2

# The host's unit tests and the two lifecycle cases (a window manager closing
# the settings dialog, a daemon destroying the hack's window) under
# AddressSanitizer and UndefinedBehaviorSanitizer, in a build of their own
# with only the targets they need. Leaks are not counted in the executable:
# GTK and WebKit keep their singletons until the process ends.
ASAN_BUILD := $(BUILD)/host-asan
ASAN_OPTIONS_HOST := halt_on_error=1:max_free_fill_size=65536:free_fill_byte=0
test-asan: setup
	@cmake -S host -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j2 --target vl_tests verod-lunara vl_xprobe vl_xparent
	ASAN_OPTIONS=$(ASAN_OPTIONS_HOST) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/host/test/lsan.supp $(ASAN_BUILD)/vl_tests --gtest_brief=1
	ASAN_OPTIONS=$(ASAN_OPTIONS_HOST):detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  VL_BIN=$(ASAN_BUILD)/verod-lunara VL_XPROBE=$(ASAN_BUILD)/test/linux/vl_xprobe \
	  VL_XPARENT=$(ASAN_BUILD)/test/linux/vl_xparent \
	  node --test --test-concurrency=1 host/test/linux/lifecycle.test.js

# The Windows build under wine and Xvfb (one wine prefix per run).
test-windows: windows
	ctest --test-dir $(WIN_BUILD) --output-on-failure

# The release: one zip with the screensaver, its loader and the install note.
dist: windows
	@rm -rf $(BUILD)/dist && mkdir -p $(BUILD)/dist/verod-lunara
	cp $(WIN_SCR) $(WIN_BUILD)/WebView2Loader.dll host/platform/windows/INSTALL.txt $(BUILD)/dist/verod-lunara/
	cd $(BUILD)/dist && rm -f verod-lunara-windows.zip && zip -q -X -r verod-lunara-windows.zip verod-lunara
	@echo "$(BUILD)/dist/verod-lunara-windows.zip"

# Figures as ratios against baselines measured in the same run. The host is
# built quietly; its output appears only when the build fails.
bench: setup
	@log=$$(mktemp); if ! $(MAKE) --no-print-directory host >$$log 2>&1; then cat $$log; rm -f $$log; exit 1; fi; rm -f $$log
	@node --expose-gc tools/bench/run.js
	@if [ -x scripts/bench-host ]; then bash scripts/bench-host "$(HOST_BIN)"; fi
	@if [ -x scripts/bench-linux ]; then bash scripts/bench-linux "$(HOST_BIN)"; fi
	@if [ -x scripts/bench-preview ]; then bash scripts/bench-preview "$(HOST_BIN)"; fi

# A seeded week of show days on the fast clock, loaded on 1 December (the
# tallest calendar candle): fails on any error, sleeper outside its room or
# poster letter covered.
soak: setup
	@node tools/soak.js 168 15 2026-12-01T00:00:00 1 fast

format:
	npx --no-install prettier --write 'web/**/*.js' 'test/**/*.js' 'tools/**/*.js' >/dev/null 2>&1 || true
	@if [ -d host ]; then find host \( -name '*.cpp' -o -name '*.h' \) -not -path '*/generated/*' | xargs -r clang-format -i; fi

check-format:
	@bash scripts/check-format

clean:
	rm -rf $(BUILD)
