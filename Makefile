# SPDX-License-Identifier: MIT
# Two commands for a fresh Debian machine:
#   make run   install what is missing, build, start qlevel (a screenshot when there is no display)
#   make test  install what is missing, build, run every test
#   make fuzz  build the fuzz targets and run them all at once for FUZZ_SECONDS (default 600)
#   make format  apply .clang-format to every C and C++ source (make test checks it)
#   make screenshots  the README's pictures docs/qlevel.png and docs/qlevel-nord.png, from this build
# and for packagers (the program alone, built as Release in build-release/):
#   make install [PREFIX=/usr/local] [DESTDIR=...]   build and install it, stripped
#   make uninstall [DESTDIR=...]                     remove exactly what make install put there
#   make deb     install what is missing, build build-release/qlevel_<version>_<arch>.deb
#                with dpkg-buildpackage (which runs the tests; DEB_BUILD_OPTIONS=nocheck: none)
#   make dist    build-release/qlevel-<version>.tar.gz of the committed tree, with its RPM spec
#   make release-check  the slow packaging tests: dpkg-buildpackage twice from fresh
#                clones (tests, lintian, byte-identical .debs), rpmbuild from make dist
#   make windows install what is missing, cross-build build-windows/qlevel-<version>-win64.zip
#                and build-windows/qlevel-<version>-win64-setup.exe (NSIS installer)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 600
SOURCES = $(shell find qlevel.cpp toolkit backend tests bench data -name '*.cpp' -o -name '*.h' -o -name '*.c' | sort)
TEST_FLAGS = -DQLEVEL_TESTS=ON -DQLEVEL_WERROR=ON
RELEASE = $(BUILD)-release
WINDOWS = $(BUILD)-windows

.PHONY: run test fuzz screenshots release install uninstall deb dist release-check windows format format-check

run:
	@sh cmake/install_deps.sh cmake/packages-run.txt
	@cmake -S . -B $(BUILD)-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-run -j$(JOBS) --target qlevel
	@sh cmake/run.sh $(BUILD)-run/qlevel

test:
	@sh cmake/install_deps.sh cmake/packages-run.txt cmake/packages.txt
	@$(MAKE) --no-print-directory format-check
	cmake -S . -B $(BUILD) $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_WINDOWS=ON
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j2 -LE slow
	cmake -S . -B $(BUILD)-asan $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DQLEVEL_SANITIZE=ON -DQLEVEL_WINDOWS=OFF
	cmake --build $(BUILD)-asan -j$(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j2 -E 'e2e\.fio'
	cmake -S . -B $(BUILD)-tsan $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_TSAN=ON -DQLEVEL_WINDOWS=OFF
	cmake --build $(BUILD)-tsan -j$(JOBS) --target tsan_tests
	ctest --test-dir $(BUILD)-tsan --output-on-failure -j2 -L threads

fuzz:
	@sh cmake/install_deps.sh cmake/packages-run.txt cmake/packages.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_TESTS=ON
	cmake --build $(BUILD) -j$(JOBS) --target fuzz_targets
	sh cmake/fuzz.sh $(BUILD) $(FUZZ_SECONDS)

screenshots:
	@sh cmake/install_deps.sh cmake/packages-run.txt cmake/packages-screenshots.txt
	@cmake -S . -B $(BUILD)-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-run -j$(JOBS) --target qlevel
	python3 docs/make_screenshots.py $(BUILD)-run/qlevel docs

release:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE) -j$(JOBS) --target qlevel

install: release
	DESTDIR="$(DESTDIR)" sh cmake/install_tree.sh install $(RELEASE)

uninstall:
	DESTDIR="$(DESTDIR)" sh cmake/install_tree.sh uninstall $(RELEASE)

deb:
	@sh cmake/install_deps.sh cmake/packages-deb.txt
	sh cmake/make_deb.sh $(RELEASE)

dist:
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(RELEASE) --target dist -- --no-print-directory

release-check:
	@sh cmake/install_deps.sh cmake/packages-run.txt cmake/packages.txt
	cmake -S . -B $(BUILD) $(TEST_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_WINDOWS=ON
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -L slow

windows:
	@sh cmake/install_deps.sh cmake/packages-windows.txt
	@cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DQLEVEL_WINDOWS_PACKAGE_DIR=$(CURDIR)/$(WINDOWS) >/dev/null
	@cmake --build $(RELEASE) --target windows -- --no-print-directory

format:
	clang-format -i $(SOURCES)

# Fails, naming each line, where a source differs from .clang-format.
format-check:
	@clang-format --dry-run -Werror $(SOURCES)
