// The edit of intro.toml that the picture panel makes: a region added to
// scroller.mask_regions wherever and however the text already has it, the rest kept as written.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { addMaskRegion, applyChange } from '../../../studio/page/toml_edit.mjs';

test('a region is added to scroller.mask_regions, the rest of the text as it was', () => {
  const region = [10, 20, 3, 4];
  const cases = [
    ['no [scroller]: a new table at the end',
     '[picture]\nfile = "p.png"\n', '[picture]\nfile = "p.png"\n\n[scroller]\nmask_regions = [[10, 20, 3, 4]]\n'],
    ['no [scroller], no newline at the end',
     '[text]\nfile = "t.txt"', '[text]\nfile = "t.txt"\n\n[scroller]\nmask_regions = [[10, 20, 3, 4]]\n'],
    ['[scroller] with masks: after the masks line, the comment kept',
     '[scroller]\nspeed = 2\nmasks = []   # none\n\n[[cycle]]\nslot = 0\n',
     '[scroller]\nspeed = 2\nmasks = []   # none\nmask_regions = [[10, 20, 3, 4]]\n\n[[cycle]]\nslot = 0\n'],
    ['[scroller] without masks: after its header',
     '[scroller]\nspeed = 2\n', '[scroller]\nmask_regions = [[10, 20, 3, 4]]\nspeed = 2\n'],
    ['a masks key of another table is not the scroller\'s',
     '[other]\nmasks = 1\n[scroller]\n', '[other]\nmasks = 1\n[scroller]\nmask_regions = [[10, 20, 3, 4]]\n'],
    ['[scroller] last, without a newline', '[scroller]', '[scroller]\nmask_regions = [[10, 20, 3, 4]]\n'],
    ['regions there: after them',
     '[scroller]\nmask_regions = [[0, 0, 1, 1]]  # the post\nspeed = 2\n',
     '[scroller]\nmask_regions = [[0, 0, 1, 1], [10, 20, 3, 4]]  # the post\nspeed = 2\n'],
    ['an empty list', '[scroller]\nmask_regions = [ ]\n', '[scroller]\nmask_regions = [ [10, 20, 3, 4]]\n'],
    ['over lines, with a comment holding "]" and a trailing comma',
     '[scroller]\nmask_regions = [\n  [0, 0, 1, 1],  # a ] here\n]\n',
     '[scroller]\nmask_regions = [\n  [0, 0, 1, 1],  # a ] here\n [10, 20, 3, 4]]\n'],
    ['a [scroller.colour_map] table before [scroller] is not [scroller]',
     '[scroller.colour_map]\ncolour = 5\n', '[scroller.colour_map]\ncolour = 5\n\n[scroller]\nmask_regions = [[10, 20, 3, 4]]\n'],
    ['CRLF lines', '[scroller]\r\nmasks = [1]\r\nspeed = 2\r\n', '[scroller]\r\nmasks = [1]\r\nmask_regions = [[10, 20, 3, 4]]\nspeed = 2\r\n'],
  ];
  for (const [what, text, want] of cases) {
    assert.equal(applyChange(text, addMaskRegion(text, region)), want, what);
  }
});

test('a scroller that the edit cannot take is refused, saying why', () => {
  assert.throws(() => addMaskRegion('scroller.speed = 2\n', [0, 0, 1, 1]), /without a \[scroller\] table; add mask_regions = \[\[0, 0, 1, 1\]\]/);
  assert.throws(() => addMaskRegion('[scroller]\nmask_regions = 5\n', [0, 0, 1, 1]), /not an array of regions/);
});
