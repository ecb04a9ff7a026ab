# Top-level entry points. Outputs go to build/ (and build-asan/ for the sanitizer run).
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)

.PHONY: setup build build-asan test run screenshot example bench bench-compare bench-library soak-kill soak-btree fuzz-db clean install uninstall

setup:
	@scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNUV_SANITIZE=ON

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Every test of the normal build, then every test again under ASan + UBSan (the script suites and
# end-to-end tests drive the host functions with a sanitized runtime and extension).
# A test that hangs (a window waiting for an answer that never comes) fails after TEST_TIMEOUT
# seconds instead of stalling the run; the slowest test, the B-tree model under ASan, takes ~5 min.
TEST_TIMEOUT ?= 1500
test: build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) --timeout $(TEST_TIMEOUT)

# The library application on real documents of this machine: everything under /usr/share/doc
# (compressed changelogs read through gzip) goes into a catalogue in build/library, then searches
# that find documents by the words of their text. The build's own lines go to build/build.log.
LIBRARY = $(BUILD)/library/catalogue
BRAMWICK = $(BUILD)/bin/bramwick --library=$(LIBRARY)
run:
	@mkdir -p $(BUILD); echo "building (log in $(BUILD)/build.log)"
	@$(MAKE) -s build > $(BUILD)/build.log 2>&1 || { tail -30 $(BUILD)/build.log; exit 1; }
	@rm -rf $(BUILD)/library; echo; echo '# cataloguing /usr/share/doc'
	@$(BRAMWICK) /usr/share/doc
	@echo; echo '# documents whose text speaks of "regular expressions"'; $(BRAMWICK) --search 'regular expressions' --limit 8
	@echo; echo '# README files whose text mentions "command line"'; $(BRAMWICK) --search 'command line' --title readme --limit 5
	@echo; echo '# titles with the word "library"'; $(BRAMWICK) --search-title library --limit 6
	@echo; echo '# Markdown documents'; $(BRAMWICK) --type=md --limit 6
	@echo; echo '# the five largest documents'; $(BRAMWICK) --list=size --descending --limit 5
	@echo; $(BRAMWICK) --stats

# The library window after a search, as PNG in build/: this machine's documentation catalogued
# as `make run` does (when build/library is not there yet), shown under a virtual display.
SCREENSHOT = $(BUILD)/library-window.png
screenshot: build
	@test -e $(LIBRARY).xdb || find /usr/share/doc -maxdepth 2 -type f \( -name copyright -o -name 'README*' \) -print0 | xargs -0 $(BRAMWICK) >/dev/null
	tests/harness/with-display.sh $(BRAMWICK) --window '--search=$(or $(SEARCH),gnu)' --snapshot=$(CURDIR)/$(SCREENSHOT) >/dev/null
	@echo "the library window after a search for \"$(or $(SEARCH),gnu)\": $(SCREENSHOT)"

# The atom file example: writes atoms and molecules to a file and reads them back.
example: build
	$(BUILD)/bin/nuv-run examples/atoms.js $(BUILD)/example.atoms

# Every benchmark program, then every script benchmark; figures go to the terminal.
bench: build
	@set -e; for program in $(BUILD)/bin/bench-*; do if [ -x "$$program" ]; then "$$program"; fi; done
	@set -e; for script in bench/*.bench.js; do if [ -f "$$script" ]; then $(BUILD)/bin/nuv-run "$$script"; fi; done
	@set -e; for script in bench/*.bench.sh; do if [ -f "$$script" ]; then bash "$$script" $(BUILD)/bin/bramwick; fi; done

# Cataloguing /usr/share/man with the library application (FOLDER= another folder).
bench-library: build
	bash bench/library_import.bench.sh $(BUILD)/bin/bramwick $(FOLDER)

# The database side by side with SQLite (better-sqlite3) and LMDB (lmdb) on the same records and
# phases. The peers are installed with npm into $(BUILD)/bench-compare on first use: a benchmark
# dependency only. RECORDS: a record count, or several separated by commas (10000,100000,1000000)
# for our cost per operation at each; PEERS: a subset of the peer modes, or none.
RECORDS ?= 100000
PEERS ?=
BENCH_COMPARE = $(BUILD)/bench-compare
bench-compare: build
	@command -v node >/dev/null && command -v npm >/dev/null || { echo "bench-compare needs Node.js and npm"; exit 1; }
	@if ! node -e 'require("./$(BENCH_COMPARE)/node_modules/better-sqlite3"); require("./$(BENCH_COMPARE)/node_modules/lmdb")' 2>/dev/null; then \
		mkdir -p $(BENCH_COMPARE) && cp bench/compare/package.json $(BENCH_COMPARE)/ && \
		cd $(BENCH_COMPARE) && if [ -f /usr/include/node/node.h ]; then export npm_config_nodedir=/usr; fi && \
		npm install --no-audit --no-fund --no-save; fi
	node bench/compare/main.js --nuv-run=$(BUILD)/bin/nuv-run --modules=$(BENCH_COMPARE)/node_modules \
		--folder=$(BENCH_COMPARE)/data --records=$(RECORDS) $(if $(PEERS),--peers=$(PEERS))

# The database kill test with many more rounds than `make test` runs.
soak-kill: build
	bash tests/durability/kill_test.sh $(BUILD)/bin/nuv-run $(CURDIR) $(BUILD)/test-tmp/soak-kill $${ROUNDS:-300}

# A longer run of the B-tree model test: NUV_SOAK_OPS operations per configuration (default
# 50000); NUV_BTREE_SEED replays a printed seed.
soak-btree: build
	cd $(BUILD) && NUV_SOAK_OPS=$${NUV_SOAK_OPS:-50000} ./bin/database_btree_model_test

# Installs into $(DESTDIR)$(PREFIX): bin/bramwick, bin/nuv-run, lib/bramwick/ (runtime and
# extensions), share/bramwick/apps/, the manual page and the bash completion. `make uninstall`
# removes what the last install of this build put there.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	@test -f $(BUILD)/install_manifest.txt || { echo "uninstall: nothing installed from $(BUILD)"; exit 1; }
	@sed 's|^|$(DESTDIR)|' $(BUILD)/install_manifest.txt | xargs -d '\n' rm -f
	@for folder in lib/bramwick share/bramwick/apps/library share/bramwick/apps share/bramwick; do \
	  rmdir "$(DESTDIR)$(PREFIX)/$$folder" 2>/dev/null || true; done
	@echo "uninstall: removed $$(wc -l < $(BUILD)/install_manifest.txt) files"; rm -f $(BUILD)/install_manifest.txt

# Damages database files at random and drives the database API over them, in the sanitizer
# build, for FUZZ_SECONDS (default 600); FUZZ_SEED replays a run. Not part of `make test`.
fuzz-db: build-asan
	bash database/fuzz/fuzz_db.sh $(ASAN_BUILD)/bin/nuv-run $(CURDIR) $(ASAN_BUILD)/fuzz-db $${FUZZ_SECONDS:-600}

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
