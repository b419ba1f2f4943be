# Two entry points, each doing its own set-up on a fresh Debian machine:
#   make run    builds everything and starts velmora
#   make test   builds everything and runs every test
# `make run` carries the local stack's state and the profile under build/run
# over to the next run; `make run-fresh` removes them first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run run-fresh test day bench clean sanitize tsan fuzz

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@BUILD_DIR=$(BUILD_DIR) bash scripts/run.sh

run-fresh: build
	@BUILD_DIR=$(BUILD_DIR) VELMORA_RUN_FRESH=1 bash scripts/run.sh

# A test that fails is run again, up to three times in all, so one slow
# moment of a shared machine does not fail the run; every failure is still
# printed, and a test failing three times fails the run.
test: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300 --repeat until-pass:3

# The whole working day of tests/day/DayTest.cpp: eight simulated hours of the
# program with kills and backend outages, in at most half an hour. A seed is
# drawn and printed first; DAY_SEED=<seed> replays that day.
day: build
	@cd $(BUILD_DIR) && VELMORA_DAY=long VELMORA_DAY_SEED=$(DAY_SEED) QT_QPA_PLATFORM=offscreen \
	  tests/VelmoraDayTests --gtest_filter=Day.AWholeDay

# Every benchmark program in turn (the build's own folders beside them are
# skipped), in a home of their own so the real one keeps nothing of them.
bench: build
	@home=$$(mktemp -d); trap 'rm -rf "$$home"' EXIT; \
	  for b in $(BUILD_DIR)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] || continue; echo "== $$b"; \
	  HOME=$$home XDG_CONFIG_HOME=$$home/.config XDG_DATA_HOME=$$home/.local/share XDG_CACHE_HOME=$$home/.cache $$b; done

# Every test built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Leaks are not reported; stack frames are kept after return and the
# start-up order of statics is checked.
SANITIZE_DIR ?= build-sanitize
ASAN_RUN_OPTIONS = detect_leaks=0:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
sanitize: setup
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DVELMORA_SANITIZE="address;undefined" -DVELMORA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)
	@cd $(SANITIZE_DIR) && ASAN_OPTIONS=$(ASAN_RUN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# The fuzz targets (tests/fuzz) under the sanitizer build, each for
# FUZZ_SECONDS of mutated inputs; FUZZ_FILTER (a GoogleTest filter, e.g.
# '*/answerMarkdown') picks some, FUZZ_SEED starts elsewhere. An input that
# fails is written to $(SANITIZE_DIR)/fuzz-crash-<target>; kept under
# tests/fuzz/corpus/<target>/, every run of the suite tries it again.
FUZZ_SECONDS ?= 300
FUZZ_FILTER ?= *
FUZZ_SEED ?= 0
fuzz: setup
	@cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DVELMORA_SANITIZE="address;undefined" -DVELMORA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target FuzzTests
	@ASAN_OPTIONS=$(ASAN_RUN_OPTIONS) UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  VELMORA_FUZZ_SECONDS=$(FUZZ_SECONDS) VELMORA_FUZZ_SEED=$(FUZZ_SEED) VELMORA_FUZZ_CRASH_DIR=$(CURDIR)/$(SANITIZE_DIR) \
	  QT_QPA_PLATFORM=offscreen $(SANITIZE_DIR)/tests/FuzzTests --gtest_filter='$(FUZZ_FILTER)'

# Every test built with ThreadSanitizer; Qt's own hand-offs, which it cannot
# see through, are listed in tests/sanitizers/tsan.supp.
# Label forks-children left out: Qt starts children by a vfork-style clone, which TSan cannot follow (false reports even with die_after_fork=0).
TSAN_DIR ?= build-tsan
tsan: setup
	@cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DVELMORA_SANITIZE=thread -DVELMORA_BUILD_BENCH=OFF >/dev/null
	@cmake --build $(TSAN_DIR) -j $(JOBS)
	@cd $(TSAN_DIR) && TSAN_OPTIONS="suppressions=$(CURDIR)/tests/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 -LE forks-children

clean:
	@rm -rf $(BUILD_DIR)
