# One asset pack per checkout, shared by its build trees.
#
# The pack is kept in TUVOLO_PACK_CACHE/<key>, where <key> is a hash of everything the
# generator reads: its own sources, the file writer it shares with the runtime, and the Debian
# fonts it copies. The cache is the user's (~/.cache/tuvolo/assets, or under XDG_CACHE_HOME),
# like the compiler cache: every checkout on the machine shares it, so a fresh clone's trees
# (CI's) link the pack a developer's tree of the same generator made rather than spend a
# minute or two making it again. The environment's TUVOLO_PACK_CACHE, or the variable given
# when a tree is first configured, puts it elsewhere; with no home folder it is .cache/assets
# of the checkout. A tree links the pack's files into its own build folder (assets/, nexus/,
# manifest/, assets-preview.png; hard links, copies where the file system has none), so the
# pack is made once and every later tree only links it.
#
# Included by tools/assetgen/CMakeLists.txt for tuvolo_asset_pack(); run as a script
# (cmake -P) by the build to make or link the pack.

# ---- configure: the key and the assets target ----

if(NOT CMAKE_SCRIPT_MODE_FILE)
if(NOT "$ENV{TUVOLO_PACK_CACHE}" STREQUAL "")
  set(default_cache "$ENV{TUVOLO_PACK_CACHE}")
elseif(NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(default_cache "$ENV{XDG_CACHE_HOME}/tuvolo/assets")
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(default_cache "$ENV{HOME}/.cache/tuvolo/assets")
else()
  set(default_cache "${PROJECT_SOURCE_DIR}/.cache/assets")
endif()
set(TUVOLO_PACK_CACHE "${default_cache}" CACHE PATH
    "Where the generated asset packs are kept, one folder per generator input hash")

# The font folders and copyright files tools/assetgen/fonts reads from.
set(TUVOLO_ASSET_FONT_INPUTS
  /usr/share/fonts/truetype/dejavu/*.ttf
  /usr/share/fonts/truetype/dotgothic16/*.ttf
  /usr/share/fonts/truetype/liberation/LiberationSansNarrow-*.ttf
  /usr/share/doc/fonts-dejavu-core/copyright
  /usr/share/doc/fonts-dotgothic16/copyright
  /usr/share/doc/fonts-liberation/copyright)

# Sets up the `assets` target, which makes the pack with `generator` when the cache has none
# for the current key and links it into the build tree.
function(tuvolo_asset_pack generator)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/assetgen/*)
  list(APPEND inputs ${PROJECT_SOURCE_DIR}/runtime/AtomicWrite.cpp ${PROJECT_SOURCE_DIR}/runtime/AtomicWrite.h)
  file(GLOB fonts ${TUVOLO_ASSET_FONT_INPUTS})
  list(SORT inputs)
  list(SORT fonts)
  set(key_text "")
  # The sources by their path in the checkout and the fonts by their own, so that every clone
  # of the same generator has the same key.
  foreach(file IN LISTS inputs)
    file(SHA256 ${file} hash)
    file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${file})
    string(APPEND key_text "${name} ${hash}\n")
  endforeach()
  foreach(file IN LISTS fonts)
    file(SHA256 ${file} hash)
    string(APPEND key_text "${file} ${hash}\n")
  endforeach()
  string(SHA256 key "${key_text}")
  string(SUBSTRING ${key} 0 16 key)
  # An edit to the generator changes the key, so it configures again: the build then finds
  # the new key's pack in the cache or makes it.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs} ${fonts})

  set(pack ${TUVOLO_PACK_CACHE}/${key})
  set(stamp ${PROJECT_BINARY_DIR}/manifest/.stamp)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  if(EXISTS ${pack}/manifest/.stamp)
    # Made already: the generator is not even built. Should the pack go, configuring again
    # (which its stamp now triggers) brings the generator back.
    message(STATUS "Asset pack ${key}: reused from ${TUVOLO_PACK_CACHE}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pack}/manifest/.stamp)
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DTREE=${PROJECT_BINARY_DIR} -P ${script}
      DEPENDS ${script}
      COMMENT "Linking the asset pack ${key}"
      VERBATIM)
  else()
    message(STATUS "Asset pack ${key}: made by this tree's build")
    add_custom_command(
      OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -DPACK=${pack} -DTREE=${PROJECT_BINARY_DIR}
              -DGENERATOR=$<TARGET_FILE:${generator}> -P ${script}
      DEPENDS ${generator} ${script}
      COMMENT "Generating the asset pack ${key}"
      VERBATIM)
  endif()
  add_custom_target(assets ALL DEPENDS ${stamp})
endfunction()
endif()

# ---- build: make the pack if missing, then link it into the tree ----

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_policy(VERSION 3.25) # as the project: run as a script, it has no project's policies
  if(NOT EXISTS ${PACK}/manifest/.stamp)
    if(NOT GENERATOR)
      message(FATAL_ERROR "The asset pack ${PACK} is gone: configure the tree again to make it")
    endif()
    # Made beside its final place and renamed in, so a pack in the cache is always whole
    # even when a build stops half way or two trees make it at once.
    string(RANDOM LENGTH 8 suffix)
    set(partial ${PACK}.partial-${suffix})
    file(REMOVE_RECURSE ${partial})
    file(MAKE_DIRECTORY ${partial})
    string(TIMESTAMP started "%s%f" UTC)
    execute_process(COMMAND ${GENERATOR} ${partial} RESULT_VARIABLE result)
    string(TIMESTAMP finished "%s%f" UTC)
    if(NOT result EQUAL 0)
      file(REMOVE_RECURSE ${partial})
      message(FATAL_ERROR "assetgen failed (${result})")
    endif()
    math(EXPR tenths "(${finished} - ${started}) / 100000")
    math(EXPR whole "${tenths} / 10")
    math(EXPR tenth "${tenths} % 10")
    message("assetgen: made the asset pack in ${whole}.${tenth} s")
    file(RENAME ${partial} ${PACK} RESULT renamed)
    if(NOT renamed EQUAL 0)
      file(REMOVE_RECURSE ${partial}) # another tree finished the same pack first
    endif()
    # Packs of other keys are from other generators: older ones, or those of other checkouts
    # sharing the cache. The few made last are kept (a branch's pack stays while the work
    # moves between branches); the older ones go. A tree that had linked one of them keeps
    # its files, and its next build configures again and makes the pack anew.
    set(keep 3) # besides this one
    get_filename_component(cache ${PACK} DIRECTORY)
    file(GLOB others LIST_DIRECTORIES true ${cache}/*)
    list(REMOVE_ITEM others ${PACK})
    set(dated)
    foreach(other IN LISTS others)
      if(IS_DIRECTORY ${other} AND NOT other MATCHES "\\.partial-")
        file(TIMESTAMP ${other}/manifest/.stamp made "%Y%m%d%H%M%S" UTC)
        if(NOT made)
          set(made 00000000000000) # never finished
        endif()
        list(APPEND dated "${made}|${other}")
      endif()
    endforeach()
    list(SORT dated ORDER DESCENDING)
    list(LENGTH dated count)
    if(count GREATER keep)
      list(SUBLIST dated ${keep} -1 older)
      foreach(item IN LISTS older)
        string(REGEX REPLACE "^[^|]*\\|" "" other "${item}")
        file(REMOVE_RECURSE ${other})
      endforeach()
    endif()
  endif()

  # The tree's own stamp goes first and comes back last: a link that stops half way leaves
  # a tree the next build links again. The pack shares its folders with the build tree's
  # own (nexus/ holds the engine's objects too), so only the files of the last link are
  # removed, never a folder.
  #
  # A chart author adds songs in the tree and makes the lists edited for them the tree's own
  # (README, "Adding a song"): a file that differs from what the last link put there is the
  # author's and stays, whatever the pack now holds. The last link's list gives each file's
  # hash as it was put there ("<sha256> <path>" a line). A list from before the hashes has the
  # paths alone: its files count as the pack's unless they are newer than that link's stamp.
  set(linked ${TREE}/CMakeFiles/asset-pack-files.txt)
  set(stamp_time "")
  if(EXISTS ${TREE}/manifest/.stamp)
    file(TIMESTAMP ${TREE}/manifest/.stamp stamp_time "%s" UTC)
  endif()
  file(REMOVE ${TREE}/manifest/.stamp)
  set(old)
  if(EXISTS ${linked})
    file(STRINGS ${linked} lines)
    foreach(line IN LISTS lines)
      if(line MATCHES "^([0-9a-f]+) (.+)$")
        set(file ${CMAKE_MATCH_2})
        set("put_${file}" ${CMAKE_MATCH_1})
      elseif(NOT line STREQUAL "")
        set(file ${line})
        set("put_${file}" legacy)
      else()
        continue()
      endif()
      list(APPEND old ${file})
    endforeach()
  endif()

  # Sets out to what the link does with the tree's file, given the hash of the pack's (empty
  # for a file the pack no longer has): "link" it (or remove it), leave it as it is ("same",
  # the bytes are the pack's already), or "keep" it as the author's.
  function(tuvolo_pack_tree_file file pack_hash out)
    set(${out} link PARENT_SCOPE)
    set(path ${TREE}/${file})
    if(IS_DIRECTORY ${path})
      set(${out} keep PARENT_SCOPE)
      return()
    endif()
    if(NOT EXISTS ${path})
      return()
    endif()
    file(SHA256 ${path} hash)
    if(hash STREQUAL pack_hash)
      set(${out} same PARENT_SCOPE)
    elseif(NOT DEFINED "put_${file}")
      set(${out} keep PARENT_SCOPE) # never put there by a link
    elseif("${put_${file}}" STREQUAL "legacy")
      if(NOT stamp_time STREQUAL "")
        file(TIMESTAMP ${path} time "%s" UTC)
        if(time GREATER stamp_time)
          set(${out} keep PARENT_SCOPE)
        endif()
      endif()
    elseif(NOT hash STREQUAL "${put_${file}}")
      set(${out} keep PARENT_SCOPE)
    endif()
  endfunction()

  file(GLOB_RECURSE files RELATIVE ${PACK} LIST_DIRECTORIES false ${PACK}/*)
  list(REMOVE_ITEM files manifest/.stamp)
  set(kept)
  set(list_text "")
  foreach(file IN LISTS old)
    if(NOT file IN_LIST files AND NOT file STREQUAL "manifest/.stamp")
      tuvolo_pack_tree_file(${file} "" action)
      if(action STREQUAL "keep")
        # Listed with a hash no file has, so that it stays the author's at every later link.
        list(APPEND kept ${file})
        string(APPEND list_text "0 ${file}\n")
      else()
        file(REMOVE ${TREE}/${file})
      endif()
    endif()
  endforeach()
  set(count 0)
  foreach(file IN LISTS files ITEMS manifest/.stamp)
    file(SHA256 ${PACK}/${file} pack_hash)
    # A kept file is listed with the pack's hash too: the author's copy differs from it and
    # stays at every later link, until it is removed or holds the pack's bytes again.
    string(APPEND list_text "${pack_hash} ${file}\n")
    tuvolo_pack_tree_file(${file} ${pack_hash} action)
    if(action STREQUAL "keep")
      list(APPEND kept ${file})
    elseif(action STREQUAL "link")
      get_filename_component(dir ${TREE}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${dir})
      file(REMOVE ${TREE}/${file})
      file(CREATE_LINK ${PACK}/${file} ${TREE}/${file} COPY_ON_ERROR)
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  file(WRITE ${linked} "${list_text}")
  math(EXPR count "${count} - 1") # the stamp
  message("asset pack: ${count} files linked into ${TREE}")
  if(kept)
    list(LENGTH kept kept_count)
    list(JOIN kept ", " kept_text)
    message("asset pack: kept ${kept_count} file(s) of ${TREE} that differ from what the pack "
            "put there (remove one to have the pack's again): ${kept_text}")
  endif()
endif()
