# SPDX-License-Identifier: GPL-3.0-or-later
# Front door: `make run` builds the program and opens the window, `make test` builds everything
# and runs the tests. Both first install whatever Debian packages are missing.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
CMAKE_ARGS ?=
JOBS       ?= $(shell nproc)

PACKAGES = g++ make cmake pkg-config libxcb1-dev qt6-base-dev qt6-translations-l10n libgl-dev \
           libjpeg62-turbo-dev libjpeg-turbo-progs fonts-dejavu-core fonts-liberation2 \
           fonts-liberation qt6-l10n-tools librsvg2-bin
# The disks the real-disk test mounts on loop images (it skips those it cannot mount): for
# `make test` only.
MOUNT_PACKAGES = exfat-fuse exfatprogs fusefat dosfstools ntfs-3g bindfs fuse3
# A session bus of the tests' own, for the desktop notification, and the tracer that kills the
# crash sweep's runs at each of their system calls.
TEST_PACKAGES = $(MOUNT_PACKAGES) dbus-daemon strace
EXTRA_PACKAGES ?=
# What the window needs: the program and the data it loads at run time (its translations).
PROGRAM_TARGETS = tolvek_jpg tolvek_desktop_data
# What `make package` and the package checks need besides.
PACKAGE_TOOLS = dpkg-dev file lintian desktop-file-utils appstream debootstrap

.PHONY: all deps configure build program run test test-sanitize bench fuzz clean install package \
        package-deps check-package

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES) $(EXTRA_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; \
	  elif command -v sudo >/dev/null; then sudo="sudo"; \
	  else \
	    echo "These Debian packages are missing:$$missing" >&2; \
	    echo "There is no sudo here to install them. As root (su -), run:" >&2; \
	    echo "  apt-get update && apt-get install -y --no-install-recommends$$missing" >&2; \
	    echo "then run this command again." >&2; \
	    exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

program: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAM_TARGETS)

run: program
	$(BUILD)/bin/tolvek_jpg

test:
	@$(MAKE) --no-print-directory build EXTRA_PACKAGES="$(TEST_PACKAGES) $(EXTRA_PACKAGES)"
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	$(MAKE) test BUILD=build-sanitize BUILD_TYPE=Debug CMAKE_ARGS="-DTOLVEK_SANITIZE=ON $(CMAKE_ARGS)"

# Benchmarks. The thumbnail pass is compared with its peers on a corpus of camera-sized
# pictures made from Debian's wallpaper packages (it downloads them once, which takes a while).
BENCH_PACKAGES = libvips-tools imagemagick libjpeg-turbo-progs
# The camera card of the card benchmark is built over libfuse 3, before the build is configured;
# the disks' benchmark mounts the real-disk test's disks (as root) and counts calls with strace.
CARD_PACKAGES = fuse3 libfuse3-dev
CORPUS_SCRIPT ?= bench/make_corpus.sh

bench:
	@$(MAKE) --no-print-directory build \
	  EXTRA_PACKAGES="$(CARD_PACKAGES) $(MOUNT_PACKAGES) strace $(EXTRA_PACKAGES)"
	@$(MAKE) --no-print-directory deps PACKAGES="$(BENCH_PACKAGES)"
	@[ -d corpus/main12 ] || { echo "Making the benchmark corpus in corpus/"; \
	  OUT="$(CURDIR)/corpus" WORK="$(CURDIR)/corpus_build" bash $(CORPUS_SCRIPT); }
	@echo "Cores: $$(nproc)"
	$(BUILD)/bin/bench_thumbnail_pass corpus
	$(BUILD)/bin/bench_card corpus
	$(BUILD)/bin/bench_thumbnail
	$(BUILD)/bin/bench_renumber
	$(BUILD)/bin/bench_rename
	$(BUILD)/bin/bench_audit
	$(BUILD)/bin/bench_start_up
	$(BUILD)/bin/bench_disks

# Installation under PREFIX (honouring DESTDIR), and the Debian package in $(BUILD)/.
PREFIX  ?= /usr/local
DESTDIR ?=

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package-deps:
	@$(MAKE) --no-print-directory deps EXTRA_PACKAGES="$(PACKAGE_TOOLS)"

package: package-deps build
	cd $(BUILD) && cpack -G DEB

# Validates the desktop data and the package, and runs the packaged program from a copy.
check-package: package
	tools/check_package $(BUILD)

# The fuzz target over load, resize and save of one picture file, under ASan and UBSan, run
# for FUZZ_SECONDS on the seed pictures and the corpus it has grown so far (build-fuzz/). An
# input counts as hung only after 600 s: a picture near the size bounds takes tens of
# seconds under the sanitizers.
FUZZ_SECONDS  ?= 600
FUZZ_PACKAGES = clang libclang-rt-14-dev
FUZZ_FLAGS    ?=

fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTOLVEK_FUZZ=ON $(CMAKE_ARGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzz_load_resize_save make_fuzz_seeds
	build-fuzz/bin/make_fuzz_seeds build-fuzz/seeds
	mkdir -p build-fuzz/corpus build-fuzz/findings
	build-fuzz/bin/fuzz_load_resize_save -max_total_time=$(FUZZ_SECONDS) -timeout=600 \
	  -rss_limit_mb=3072 -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 \
	  $(FUZZ_FLAGS) build-fuzz/corpus build-fuzz/seeds

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz
