# Folio: the two commands people need, and a few for developers.
#   make run [ARGS=7]   build if needed, then open the reader in this terminal
#   make test           build if needed, then run every test through CTest
#   make bench          build and run the benchmarks, print the table
#   make fuzz           build and run each fuzz target for a bounded time
#   make dos            build build/dos/FOLIO.EXE, the reader for DOS
#   make install        build, then install under PREFIX (default /usr/local),
#                       below DESTDIR if given; make uninstall takes it away
#   make package        build, then the Debian package build/folio_VERSION_ARCH.deb

BUILD ?= build
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test bench fuzz dos build configure clean install uninstall package

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

configure:
	@scripts/ensure-deps.sh build
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja >/dev/null

run: build
	@$(BUILD)/folio $(ARGS)

test:
	@scripts/ensure-deps.sh test
	@$(MAKE) --no-print-directory build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench:
	@scripts/ensure-deps.sh bench
	@$(MAKE) --no-print-directory build
	@bench/run.sh $(BUILD)

fuzz:
	@scripts/ensure-deps.sh fuzz
	@fuzz/run.sh

# Configured again: the DOS tools may have come after the first configure.
dos:
	@scripts/ensure-deps.sh dos
	@$(MAKE) --no-print-directory configure
	@cmake -S . -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) --target folio_dos
	@ls -l $(BUILD)/dos/FOLIO.EXE

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@cmake --build $(BUILD) --target uninstall

package: build
	@scripts/ensure-deps.sh package
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
