# The two ways in: `make run` and `make test`.
BUILD_RELEASE := build/release
BUILD_TEST := build/test
JOBS ?= $(shell nproc)

.PHONY: run test deps build-release build-test clean

deps:
	./scripts/install-deps.sh

build-release: deps
	cmake -S . -B $(BUILD_RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release -DIVLORA_BUILD_TESTS=OFF -DIVLORA_BUILD_BENCH=OFF
	cmake --build $(BUILD_RELEASE) -j $(JOBS)

run: build-release
	@if [ -x $(BUILD_RELEASE)/ivlora ]; then \
	  exec $(BUILD_RELEASE)/ivlora; \
	else \
	  echo "Only the core library is built so far; the desktop program does not exist yet."; \
	fi

build-test: deps
	cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DIVLORA_WERROR=ON -DIVLORA_TEST_UPDATER=ON
	cmake --build $(BUILD_TEST) -j $(JOBS)

test: build-test
	./scripts/run-tests.sh $(BUILD_TEST)

clean:
	rm -rf build
