# The fuzzers, each fuzz/<name>.cpp with its seeds in fuzz/corpus/<name>/.
set(KW_FUZZERS ini_text member_inflate model_data_file model_listed_path platform_path_texts
    update_bundle update_reply zip_open)
