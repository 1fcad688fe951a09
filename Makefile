# The commands of the README: `make demo` sets up, builds and renders the
# demo, `make` builds everything, `make test` runs the whole suite on the
# optimised build and again under the sanitizers.
JOBS ?= $(shell nproc)

.PHONY: all test deps build build-sanitize bench clean demo

all: build

deps:
	@sh cmake/install-deps.sh

build: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)

build-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)

test: build build-sanitize
	ctest --preset release -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The demo: a synthesised mix through tandrel-render with a setting that
# works the equaliser, the dynamics and the clipper.
DEMO_DIR := build/demo
DEMO_SETTING := -p High=0.72 -p HMid=0.38 -p Bass=0.7 -p Thresh=0.4 -p Fader=0.62

demo: build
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

bench: build
	build/release/bench/tandrel-bench

clean:
	rm -rf build
