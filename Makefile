# The commands of the README: `make demo` sets up and builds only the
# renderer and renders the demo, `make` builds everything, `make test` runs the whole suite on the
# optimised build and again under the sanitizers, and the thread tests under
# ThreadSanitizer, and checks the sources' formatting.
# The Windows plug-ins come from their own cross builds (build/win64,
# build/win32); their tests run under wine in the prefix build/wine. The
# kernel, the Audio Unit and the LV2 bundle are also built for 64-bit ARM
# Linux (build/aarch64), their tests run under qemu-user.
JOBS ?= $(shell nproc)
VST_PATH ?= $(HOME)/.vst
VST3_DIR ?= $(HOME)/.vst3
LV2_DIR ?= $(HOME)/.lv2
CLAP_DIR ?= $(HOME)/.clap
PREFIX ?= /usr/local
WINE_RUN = cmake/wine-run.sh

.PHONY: all test format test-hosts deps build build-release build-sanitize build-tsan build-windows build-macos build-aarch64 wine-prefix install uninstall dist bench fuzz clean demo soak parameter-guide

all: build

deps:
	@sh cmake/install-deps.sh

build: build-release
	$(MAKE) build-windows
	$(MAKE) build-macos
	$(MAKE) build-aarch64

build-release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-windows: deps
	cmake --preset win64
	cmake --build --preset win64 -j $(JOBS)
	cmake --preset win32
	cmake --build --preset win32 -j $(JOBS)

# The Audio Unit, VST3 and CLAP bundles for macOS, universal (x86_64 and arm64),
# cross-built (cmake/macos-cross.cmake).
build-macos: deps
	cmake --preset macos
	cmake --build --preset macos -j $(JOBS)

build-aarch64: deps
	cmake --preset aarch64
	cmake --build --preset aarch64 -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

# Only the thread tests and what they load.
build-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)

# The first wine start in a fresh prefix takes its time; done once, before
# any test runs wine in parallel.
wine-prefix: deps
	$(WINE_RUN) wineboot --init
	WINEPREFIX=$${WINEPREFIX:-$(CURDIR)/build/wine} wineserver --wait

test: build build-sanitize build-tsan wine-prefix
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)
	ctest --preset tsan -j $(JOBS)
	ctest --preset win64 -j $(JOBS)
	ctest --preset win32 -j $(JOBS)
	ctest --preset aarch64 -j $(JOBS)
	sh tests/compare-battery-hashes.sh
	python3 tests/release/check-versions.py . build
	python3 tests/release/check-dist.py . build
	sh cmake/check-format.sh

# Rewrites the C++ sources in the house style (.clang-format) that
# `make test` checks.
format: deps
	sh cmake/check-format.sh --apply

# Rewrites the generated tables of docs/parameters.md from a fresh run of
# `tandrel-render --describe` and of tones through the kernel; the
# parameter_guide test checks them.
parameter-guide: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target tandrel-render guide_measurements
	python3 cmake/parameter-guide.py --apply --render build/release/cli/tandrel-render \
	  --measurements build/release/tests/cli/guide_measurements docs/parameters.md

# The plug-ins in real hosts, headless: Ardour 7 with Tandrel.so, with
# the VST3 bundle and with the LV2 bundle, LMMS 1.2 with Tandrel32.dll through wine. Their packages (170 MB to fetch, 640 MB
# installed on top of those of `make test`) are installed here, not by it.
test-hosts: build
	sh tests/hosts/install-host-packages.sh
	sh tests/hosts/run.sh

# The renderer and its manual page under PREFIX, the plug-ins into the
# per-user folders; DESTDIR stages all of it (packaging/install.sh).
INSTALL_ENVIRONMENT = PREFIX="$(PREFIX)" DESTDIR="$(DESTDIR)" VST_PATH="$(VST_PATH)" VST3_DIR="$(VST3_DIR)" LV2_DIR="$(LV2_DIR)" CLAP_DIR="$(CLAP_DIR)"

install: build-release
	$(INSTALL_ENVIRONMENT) sh packaging/install.sh install build/release

uninstall:
	$(INSTALL_ENVIRONMENT) sh packaging/install.sh uninstall build/release

# The release archives and SHA256SUMS in dist/, the same bytes on every run
# (packaging/make-dist.py).
dist: build
	python3 packaging/make-dist.py . build dist

# The demo: a synthesised mix through tandrel-render with a setting that
# works the equaliser, the dynamics and the clipper. Only the renderer and
# the mix synthesiser are built, with only the packages they need.
DEMO_DIR := build/demo
DEMO_SETTING := -p High=0.72 -p HMid=0.38 -p Bass=0.7 -p Thresh=0.4 -p Fader=0.62

demo:
	@sh cmake/install-deps.sh demo
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target tandrel-render tandrel-demo-mix
	@mkdir -p $(DEMO_DIR)
	build/release/cli/demo/tandrel-demo-mix $(DEMO_DIR)/input.wav
	build/release/cli/tandrel-render $(DEMO_SETTING) --save-preset $(DEMO_DIR)/demo.fxp \
	  --plot $(DEMO_DIR)/response.svg $(DEMO_DIR)/input.wav $(DEMO_DIR)/output.wav
	@echo
	@echo "Demo written to $(CURDIR)/$(DEMO_DIR):"
	@echo "  input.wav     the synthesised mix (kick, bass, hats, pad; 10 s)"
	@echo "  output.wav    the mix through Tandrel"
	@echo "  response.svg  the equaliser's magnitude response at this setting"
	@echo "  demo.fxp      the setting as a preset for a VST host"

# Long host sessions through every deliverable (tests/soak/): SOAK_MINUTES of
# audio through each Linux one, a sixth of that through each DLL under wine,
# seeded by SOAK_SEED. Not part of `make test`.
SOAK_MINUTES ?= 60
SOAK_WINE_MINUTES ?= $(shell awk 'BEGIN { print $(SOAK_MINUTES) / 6 }')
SOAK_SEED ?= 1

soak: build wine-prefix
	sh tests/soak/run.sh $(SOAK_MINUTES) $(SOAK_WINE_MINUTES) $(SOAK_SEED)

bench: build
	sh cmake/install-deps.sh bench
	build/release/bench/tandrel-bench
	build/release/bench/tandrel-plugin-bench
	LV2_PATH=$(CURDIR)/build/release/lv2:/usr/lib/lv2 build/release/bench/tandrel-lv2-timing \
	  urn:quillworks:tandrel build/release/vst/Tandrel.so
	LV2_PATH=$(CURDIR)/build/release/lv2:/usr/lib/lv2 lv2bench -b 512 -n 4096000 urn:quillworks:tandrel \
	  | awk '{ printf "lv2bench: %.2f ns per frame\n", $$1 * 1e9 / 4096000 }'

# The libFuzzer targets (clang, ASan and UBSan): first once over their seed
# corpus and past findings, then all at once for FUZZ_SECONDS each.
FUZZ_SECONDS ?= 60
fuzz:
	sh cmake/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) sh fuzz/run.sh

clean:
	rm -rf build
