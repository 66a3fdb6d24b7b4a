# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-asan test-tsan bench format clean install-dissector

all: build

deps:
	@scripts/install-deps

# The configure step finds the packages' headers and libraries, so it waits for their
# installation (order-only: installing nothing new does not configure again).
build/build.ninja: CMakeLists.txt CMakePresets.json | deps
	@cmake --preset default >/dev/null

build: deps build/build.ninja
	@cmake --build build -j $(JOBS)

run: build
	@scripts/run-demo

test: build
	@ctest --preset default -j $(JOBS)

build-asan/build.ninja: CMakeLists.txt CMakePresets.json | deps
	@cmake --preset asan >/dev/null

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps build-asan/build.ninja
	@cmake --build build-asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --preset asan -j $(JOBS)

build-tsan/build.ninja: CMakeLists.txt CMakePresets.json | deps
	@cmake --preset tsan >/dev/null

# The multi-threaded daemons' system tests (label *_threads) under ThreadSanitizer; only
# what they need is built.
test-tsan: deps build-tsan/build.ninja
	@cmake --build --preset tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=0:second_deadlock_stack=1 ctest --preset tsan -j $(JOBS)

bench: build
	@scripts/run-benchmarks

format:
	@git ls-files '*.c' '*.cc' '*.h' '*.hh' | xargs clang-format -i

clean:
	rm -rf build build-asan build-tsan

# The analyser plug-in quor.so into the user's personal plug-in folder (the analyser loads
# personal plug-ins only for users other than root).
install-dissector: build
	@dir="$(HOME)/.local/lib/wireshark/plugins/$$(pkg-config --modversion wireshark | cut -d. -f1,2)/epan"; \
	  install -D -m 0644 build/lib/quor.so "$$dir/quor.so" && echo "installed $$dir/quor.so"
