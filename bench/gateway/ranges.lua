-- 8 MiB ranged reads walking through the picked file, one range after another per thread, so
-- that every request reads a different part of it (RANGE_FILE_SIZE bytes, a multiple of 8 MiB).
local piece = 8 * 1024 * 1024
local count = math.floor(tonumber(os.getenv("RANGE_FILE_SIZE")) / piece)
local next_piece = 0

request = function()
  local start = (next_piece % count) * piece
  next_piece = next_piece + 1
  wrk.headers["Range"] = "bytes=" .. start .. "-" .. (start + piece - 1)
  return wrk.format()
end
