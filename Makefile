# SPDX-License-Identifier: MIT
# Two commands for a fresh Debian machine:
#   make run   install what is missing, build, start qlevel (a screenshot when there is no display)
#   make test  install what is missing, build, run every test
# and for packagers:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   build the program alone and install it
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

.PHONY: run test install

run:
	@sh cmake/install_deps.sh cmake/packages-run.txt
	@cmake -S . -B $(BUILD)-run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	@cmake --build $(BUILD)-run -j$(JOBS) --target qlevel
	@sh cmake/run.sh $(BUILD)-run/qlevel

test:
	@sh cmake/install_deps.sh cmake/packages-run.txt cmake/packages.txt
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQLEVEL_TESTS=ON -DQLEVEL_WINDOWS=ON
	cmake --build $(BUILD) -j$(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j2
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DQLEVEL_SANITIZE=ON -DQLEVEL_TESTS=ON -DQLEVEL_WINDOWS=OFF
	cmake --build $(BUILD)-asan -j$(JOBS)
	ctest --test-dir $(BUILD)-asan --output-on-failure -j2 -E 'e2e\.fio'

install:
	cmake -S . -B $(BUILD)-install -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD)-install -j$(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD)-install
