# The two ways in: `make run` and `make test`.
BUILD_RELEASE := build/release
BUILD_TEST := build/test
BUILD_PERF := build-perf
JOBS ?= $(shell nproc)

.PHONY: run test deps build-release build-test build-perf package clean

deps:
	./scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVLORA_BUILD_TESTS=OFF -DIVLORA_BUILD_BENCH=OFF \
	  -DIVLORA_TEST_UPDATER=OFF -DIVLORA_AUTOMATION=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: build-release
	$(BUILD_RELEASE)/ivlora

# The tests' program sends its usage events to this machine, where nothing
# answers: a test that says yes or no to them never reaches the real address.
build-test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIVLORA_WERROR=ON -DIVLORA_TEST_UPDATER=ON -DIVLORA_AUTOMATION=ON \
	  -DIVLORA_USAGE_ENDPOINT=https://127.0.0.1:9/v1/event
	cmake --build $(BUILD_TEST) -j $(JOBS)

# What the measuring scripts run: the Release program, which the page-driven
# measurements may drive over WebDriver.
build-perf: deps
	cmake -S . -B $(BUILD_PERF) -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVLORA_TEST_UPDATER=OFF -DIVLORA_AUTOMATION=ON
	cmake --build $(BUILD_PERF) -j $(JOBS)

# The Debian package, build/ivlora_VERSION_amd64.deb, from its own Release
# build in build/package (debian/rules). dh skips the steps its stamps say
# were done: they go first, so that a second run builds what changed.
PACKAGE_VERSION = $(shell dpkg-parsechangelog -S Version)
PACKAGE_DEB = build/ivlora_$(PACKAGE_VERSION)_$(shell dpkg --print-architecture).deb
DEB_LEFTOVERS = debian/.debhelper debian/ivlora debian/debhelper-build-stamp debian/files \
  debian/*.substvars debian/*.debhelper.log
package: deps
	rm -rf $(DEB_LEFTOVERS)
	DEB_BUILD_OPTIONS="nocheck terse parallel=$(JOBS)" debian/rules binary
	@echo "built $(PACKAGE_DEB)"

test: build-test package
	IVLORA_PACKAGE=$(PACKAGE_DEB) ./scripts/run-tests.sh $(BUILD_TEST)

clean:
	rm -rf build $(DEB_LEFTOVERS)
