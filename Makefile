# make run: install what is missing, build, start the launcher.
# make test: install what is missing, build, run every test.
# make tidy: clang-tidy over the files of src/ not in tools/tidy-clean, then rewrites that list
#   of files found clean (run it before committing; make test checks, leaving the list alone).
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test tidy demo bench clean appimage

deps:
	bash scripts/deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

configure: deps
	cmake --preset default >/dev/null

# run and demo build only the programs they start; test and bench build everything.
run: configure
	cmake --build --preset default -j $(JOBS) --target kam-launcher
	./build/kam-launcher

test: build
	tests/run-all -j $(JOBS)

tidy: build
	tools/tidy build -j $(JOBS)

# The test variant against stand-ins of every outside service, offline (scripts/demo).
demo: configure
	cmake --build --preset default -j $(JOBS) --target world kam-launcher-test
	bash scripts/demo

# The release package build/KaM_Launcher-<version>-x86_64.AppImage, from its own build folder
# (build/release); settings as for any release: cmake --preset release -DKAM_SITE_ORIGIN=...
appimage: deps
	cmake --preset release >/dev/null
	cmake --build --preset release --target appimage -j $(JOBS)

bench: build
	bash bench/run-all

clean:
	rm -rf build web/dist
