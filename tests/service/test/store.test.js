'use strict';
// The store's ids: the client puts a page in order by "createdAt" and then by id, so messages
// written within one millisecond (a burst on a busy machine) keep the order they were written
// in only when a later id compares greater, as the service's ids do.
const test = require('node:test');
const assert = require('node:assert');
const { Store } = require('../lib/store');

test('messages of one millisecond sort by time and id in the order they were written', () => {
  const store = new Store();
  const chat = store.addChat({ participants: [] });
  const realNow = Date.now;
  const frozen = realNow();
  Date.now = () => frozen;
  try {
    for (let i = 0; i < 50; i += 1) store.addMessage(chat._id, { content: `m ${i}` });
  } finally {
    Date.now = realNow;
  }
  const messages = store.messages.get(chat._id);
  for (const m of messages) assert.match(m._id, /^[0-9a-f]{24}$/);
  const byTimeThenId = (a, b) => {
    if (a.createdAt !== b.createdAt) return a.createdAt < b.createdAt ? -1 : 1;
    return a._id < b._id ? -1 : 1;
  };
  assert.deepStrictEqual([...messages].sort(byTimeThenId).map((m) => m.content), messages.map((m) => m.content));
});
