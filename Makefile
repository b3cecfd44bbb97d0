# The two commands that matter: `make run` and `make test`. Both set up the
# machine first (scripts/setup is idempotent and quick when nothing is missing).
SHELL := /bin/bash
BUILD ?= build
HOST_BIN := $(BUILD)/host/verod-lunara
WIN_BUILD := $(BUILD)/windows
WIN_SCR := $(WIN_BUILD)/verod-lunara.scr

.PHONY: all setup run serve test test-page test-browser test-host test-windows host windows dist bench soak format check-format clean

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

# The Windows screensaver, cross-compiled with mingw-w64: $(WIN_SCR), one
# file that carries its WebView2 loader. With nothing changed, nothing is
# compiled again.
windows: setup
	@cmake -S host -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release $(if $(CI),-DVL_WERROR=ON) >/dev/null && \
	  cmake --build $(WIN_BUILD) -j2

# The Windows build under wine and Xvfb (one wine prefix per run): the real
# .scr up to the missing-runtime message, saver and settings mode end to end
# against a stand-in WebView2.
test-windows: windows
	ctest --test-dir $(WIN_BUILD) --output-on-failure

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
